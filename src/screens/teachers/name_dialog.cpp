/*
 * Supplies the common parts of the dialogs that ask for a name. A caller first takes the card from
 * dialogFrame, then puts nameField into its content, adds whatever else it needs and finally calls
 * openWithAdd, which connects the button and shows the dialog. The typed text is mirrored into a
 * string owned by the caller, so it survives the dialog; only a successful "Add" or the clear
 * button empties it.
 */
#include "screens/teachers/name_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "classes/common/styles.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/students/registration_look.h"
#include "widgets/card_dialog.h"
#include "widgets/icon_picture.h"
#include "widgets/outlined_box.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo::name_dialog {

namespace {

// Drawn on a 24 by 24 grid and scaled to `size`: at 26 the factor is about 1.08, so the disc's
// radius of 10 becomes about 10.8 pixels.
QPixmap crossIcon(const QColor& disc, const QColor& cross, int size) {
  return iconPicture(size, [&](QPainter& p) {
    p.scale(size / 24.0, size / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(QPen(cross, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
  });
}

const QString kThinScrollBar = QStringLiteral(
    "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
    "QScrollBar::handle:vertical { background: #c5cae9; border-radius: 4px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");

// The card both dialogs share: a thick indigo border, the title large and
// black at the start of its row, a white cross in an indigo disc to close,
// which Tab reaches too.
CardLook registryCardLook() {
  CardLook look;
  // Add Teacher subtracts this border and the side padding by hand (10 and 2 * 24) when it decides
  // between one and two columns, so a change to either value here has to be made there too.
  look.borderWidth = 5;
  look.padding = QMargins(24, 18, 24, 18);
  look.spacing = 12;
  look.bodyMargins = QMargins();
  look.titleCss = Styles().style(Qt::black, true, 30).css();
  look.titleAtRowStart = true;
  look.closeIcon = crossIcon(kIndigo, Qt::white, 26);
  look.closeAlignment = {};
  look.frameName = QStringLiteral("registryDialogFrame");
  look.titleName = QStringLiteral("dialogTitle");
  look.closeName = QStringLiteral("closeDialog");
  look.closeInTabOrder = true;
  look.closeToolTip = false;
  return look;
}

}  // namespace

// Starts with what `text` holds and writes every change back to it. `text` is kept by reference
// and must outlive the field.
QLineEdit* nameField(QVBoxLayout* column, QWidget* parent, const QString& objectName,
                     QString& text) {
  const QString label = qs(S::current().name());
  auto* box = new OutlinedBox(label, parent);
  QHBoxLayout* row = box->row();
  auto* icon = new QLabel(box->frame());
  icon->setObjectName(QStringLiteral("leadingIcon"));
  icon->setPixmap(formIcon(FormIcon::Briefcase, kGrey));
  row->addWidget(icon);
  // Add Teacher climbs two parents from this field to find the whole name box, so the field must
  // stay a direct child of the box's frame.
  auto* edit = new QLineEdit(text, box->frame());
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 18px; }"));
  row->addWidget(edit, 1);
  auto* clear = new QToolButton(box->frame());
  clear->setObjectName(QStringLiteral("clear ") + objectName);
  clear->setAccessibleName(QStringLiteral("Clear name"));
  clear->setIcon(QIcon(crossIcon(kLightGrey, Qt::white, 20)));
  clear->setIconSize(QSize(20, 20));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setFocusPolicy(Qt::NoFocus);  // Tab goes from field to field
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  row->addWidget(clear);
  // Clearing goes through the field, whose textChanged then empties `text` as well.
  QObject::connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [&text](const QString& t) { text = t; });
  column->addWidget(box);
  return edit;
}

// Only builds and sizes the card; the button does nothing until openWithAdd connects it. `parent`
// must not be null, as its window gives the room available.
DialogParts dialogFrame(QWidget* parent, const QString& objectName, const QString& title,
                        const QString& addName, QSize size) {
  auto* dialog = new CardDialog(title, objectName, kIndigo, parent, registryCardLook());
  QVBoxLayout* column = dialog->body();
  QWidget* frame = column->parentWidget();

  auto* scroll = new QScrollArea(frame);
  scroll->setObjectName(QStringLiteral("dialogScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }") +
                        kThinScrollBar);
  // The scroll area takes ownership in setWidget below. Callers reach this widget as the parent of
  // `content`.
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(4, 4, 12, 12);
  content->setSpacing(12);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* add = new QPushButton(qs(S::current().add()), frame);
  add->setObjectName(addName);
  add->setAccessibleName(add->text());
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet(Styles().buttonStyle(Qt::white, kLightBlue, 10, kIndigo) +
                     QStringLiteral("QPushButton { color: %1; font-weight: 700; font-size: 22px; }")
                         .arg(kIndigo.name()));
  // AlignAbsolute keeps the button on the right even in a right-to-left layout, where AlignRight
  // alone would be mirrored.
  column->addWidget(add, 0, Qt::AlignRight | Qt::AlignAbsolute);

  // `size` is a wish, cut to leave 80 pixels of the window's width and 40 of its height: 980 by
  // 760 in a 1000 by 700 window becomes 920 by 660.
  const QSize room = parent->window()->size();
  dialog->resize(std::min(size.width(), room.width() - 80), std::min(size.height(), room.height() - 40));
  return {dialog, scroll, content, add};
}

// `window` is captured by reference and has to outlive the dialog, as does anything `add` refers
// to.
QDialog* openWithAdd(AppWindow& window, const DialogParts& parts, QLineEdit* edit, std::function<void()> add) {
  QDialog* dialog = parts.dialog;
  QObject::connect(parts.add, &QPushButton::clicked, dialog, [&window, edit, dialog, add] {
    try {
      // Has to run before the field is cleared: the callers' functions read the string that the
      // field writes to, so clearing first would add an empty name.
      add();
    } catch (const std::exception& e) {
      window.showFailure(QString::fromUtf8(e.what()));
      // After a failure the dialog stays open with the text untouched, so the name can be
      // corrected and added again.
      return;
    }
    // Also empties the caller's string through textChanged, so the next opening starts blank;
    // closing by other means leaves the half-typed name there.
    edit->clear();
    dialog->accept();
  });
  dialog->open();
  edit->setFocus();
  return dialog;
}

}  // namespace ordavo::name_dialog
