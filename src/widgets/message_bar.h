// The message bar shared by every screen: a strip along the bottom of the
// window that shows one message for four seconds, white bold text on red for
// failures and on green or the brand colour for confirmations.
#pragma once

#include <QLabel>
#include <QList>
#include <QPair>
#include <QTimer>

namespace ordavo {

class MessageBar : public QLabel {
  Q_OBJECT
 public:
  enum class Kind { Failure, Success, Brand };
  static constexpr int kShowMs = 4000;

  explicit MessageBar(QWidget* parent);

  void show(const QString& text, Kind kind);
  // Shows `text` once the messages shown or waiting before it have had
  // their four seconds, each in turn.
  void enqueue(const QString& text, Kind kind);
  // The messages waiting their turn.
  const QList<QPair<QString, Kind>>& waiting() const { return waiting_; }
  void showFailure(const QString& text) { show(text, Kind::Failure); }
  void showDone(const QString& text) { show(text, Kind::Success); }
  Kind kind() const { return kind_; }

  // The bar of the window `w` lies in, or of the window a dialog was
  // opened from; nullptr when there is none.
  static MessageBar* of(QWidget* w);
  // Shows a failure in the bar of `w`'s window; on the console when none.
  static void failureNear(QWidget* w, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void next();
  QTimer timer_;
  QList<QPair<QString, Kind>> waiting_;
  Kind kind_ = Kind::Success;
};

}  // namespace ordavo
