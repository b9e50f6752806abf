/*
 * Builds a frameless dialog with one widget per room line and reports the line pressed. The
 * constructor calls makeLine for each line inside a scroll area, and makeLine adds the pressable
 * ones to buttons_, the list the arrow keys walk in eventFilter. A click closes the dialog first
 * and then calls the callback with a copy of the line. Buttons remember their line by index, so
 * lines_ must not change once they are built.
 */
#include "screens/rooms/room_picker.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
const QColor kRedTint(0xFF, 0xEB, 0xEE);
// Shared by the frame's border and the window mask, which must use the same radius for the corners
// to be cut along the border.
constexpr int kRadius = 18;
}  // namespace

RoomPicker::RoomPicker(std::vector<PickerLine> lines, PickerForm form,
                       std::function<void(const PickerLine&)> onPressed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      lines_(std::move(lines)),
      form_(form),
      onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("roomPicker"));
  // The picker deletes itself when it closes, accepted or rejected, so it must be created with new
  // and its pointer not used afterwards.
  connect(this, &QDialog::finished, this, &QObject::deleteLater);
  const QString title =
      form == PickerForm::Priced ? QStringLiteral("Rooms") : QStringLiteral("Running rooms");
  setWindowTitle(title);
  setAccessibleName(title);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("pickerFrame"));
  frame->setStyleSheet(
      QStringLiteral("#pickerFrame { background: white; border: 2px solid %1; border-radius: %2px; }")
          .arg(kIndigo.name())
          .arg(kRadius));
  outer->addWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(6, 12, 6, 12);

  // The lines do not scroll unless the window is too low to show them all.
  scroll_ = new QScrollArea(frame);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, #pickerLines { background: transparent; }"));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("pickerLines"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 4, 14, 4);
  column->setSpacing(10);
  for (std::size_t i = 0; i < lines_.size(); ++i) column->addWidget(makeLine(i, content));
  column->addStretch(1);
  scroll_->setWidget(content);
  frameLayout->addWidget(scroll_);

  const QSize want = content->sizeHint();
  // Height around the scroll area: the frame layout's 12 px margins above and below plus its 2 px
  // border twice, 28 in all.
  const int chrome = 2 * 12 + 4;
  const int most = parent ? parent->height() - 60 : 800;
  // Horizontal scrolling is off, so width for the vertical bar is reserved here; otherwise the bar
  // would take it from the lines when it appears.
  scroll_->setMinimumWidth(want.width() + scroll_->verticalScrollBar()->sizeHint().width());
  // The 16 is the two 6 px side margins and the two 2 px borders. Under a 600 px parent, lines
  // wanting 700 px ask for 728 and get 540, and the rest scrolls. The inner qMax keeps the upper
  // bound from falling below 100 under a very low parent, as qBound needs its minimum not to
  // exceed its maximum.
  resize(qMax(420, want.width() + scroll_->verticalScrollBar()->sizeHint().width() + 16),
         qBound(100, want.height() + chrome, qMax(100, most)));
  // Focus on the first pressable line lets Enter and the arrows work at once. The list is empty
  // when no line is a button, and front() would then be undefined.
  if (!buttons_.empty()) buttons_.front()->setFocus();
}

QWidget* RoomPicker::makeLine(std::size_t index, QWidget* parent) {
  const PickerLine& line = lines_[index];
  const QString name = QStringLiteral("roomLine %1").arg(line.position);
  switch (line.kind) {
    // An empty line keeps a widget named by its position, but with no height.
    case PickerLine::Kind::Empty: {
      auto* empty = new QWidget(parent);
      empty->setObjectName(name);
      empty->setFixedHeight(0);
      return empty;
    }
    case PickerLine::Kind::Inactive: {
      auto* label = new QLabel(qs(line.text), parent);
      label->setObjectName(name);
      label->setAlignment(Qt::AlignCenter);
      label->setStyleSheet(QStringLiteral("QLabel { background: white; color: %1; border: 2px solid %1; "
                                          "border-radius: %2px; font-weight: bold; font-size: 25px; "
                                          "padding: 8px 18px; }")
                               .arg(kLightGrey.name())
                               .arg(kRadius));
      return label;
    }
    case PickerLine::Kind::Button:
      break;
  }
  const QColor color = line.inRoom ? kRed : kIndigo;
  const QColor tint = line.inRoom ? kRedTint : kIndigoTint;
  auto* button = new QPushButton(qs(line.text), parent);
  button->setObjectName(name);
  button->setAccessibleName(qs(line.text));
  button->setCursor(Qt::PointingHandCursor);
  // Enter presses whichever line has the focus.
  button->setAutoDefault(true);
  button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 2px solid %1; "
                                       "border-radius: %3px; font-weight: bold; font-size: 25px; "
                                       "padding: 8px 18px; outline: none; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }"
                                       "QPushButton:focus { border-width: 3px; }"
                                       "QPushButton:pressed { background: %1; color: white; }")
                            .arg(color.name(), tint.name())
                            .arg(kRadius));
  button->installEventFilter(this);
  connect(button, &QPushButton::clicked, this, [this, index] {
    // The picker is gone once closed: keep what the press needs.
    const PickerLine pressed = lines_[index];
    const auto onPressed = onPressed_;
    // Closing comes before the callback, so the picker is already hidden when the callback runs.
    accept();
    if (onPressed) onPressed(pressed);
  });
  buttons_.push_back(button);
  return button;
}

bool RoomPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      // Inactive and empty lines are not in buttons_, so the arrows pass over them: with a button,
      // an inactive line and a button, Down on the first goes straight to the third.
      const auto it = std::find(buttons_.begin(), buttons_.end(), watched);
      if (it != buttons_.end()) {
        if (key == Qt::Key_Down && it + 1 != buttons_.end()) (*(it + 1))->setFocus(Qt::TabFocusReason);
        if (key == Qt::Key_Up && it != buttons_.begin()) (*(it - 1))->setFocus(Qt::BacktabFocusReason);
        scroll_->ensureWidgetVisible(focusWidget());
        // The key is consumed at both ends too, so Down on the last button leaves the focus there
        // instead of reaching the button's own arrow handling.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The mask is a fixed shape in pixels, so it has to be computed again for each new size.
void RoomPicker::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Cut the window's corners to the frame's rounded border.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace ordavo
