// Lays widgets side by side in the reading direction and wraps them onto
// further lines when the width runs out.
#pragma once

#include <QLayout>
#include <QList>

namespace ordavo {

class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int spacing, int margin = 0);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int i) const override;
  QLayoutItem* takeAt(int i) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& r) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace ordavo
