// An outlined text field with its label on the top border, a leading icon
// and a clear button that empties it. The clear button takes no Tab stop, so
// Tab goes from field to field; it stays reachable by mouse and by its
// accessible name ("Clear " and the label).
#pragma once

#include <QPixmap>

#include "widgets/outlined_box.h"

class QLineEdit;
class QToolButton;

namespace ordavo {

// How a field's clear button looks and what it does besides emptying the field.
struct FieldClearing {
  QPixmap icon;              // its icon; the grey cross in a disc when null
  bool toolTip = true;       // shows its accessible name when hovered
  bool focusesField = true;  // the emptied field takes the keys
};

class OutlinedField : public OutlinedBox {
  Q_OBJECT
 public:
  OutlinedField(const QString& label, const QPixmap& icon, QWidget* parent, const FieldClearing& clearing = {});
  QLineEdit* edit() const { return edit_; }
  QToolButton* clearButton() const { return clear_; }

 private:
  QLineEdit* edit_;
  QToolButton* clear_;
};

}  // namespace ordavo
