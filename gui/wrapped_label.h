// Labels whose text wraps at a given width: the window's notes, and its status line, which
// keeps a long path from widening the window.
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QResizeEvent;

namespace tessary {

// A label whose plain text wraps at `wrap` pixels and which is as wide as its longest line.
// Layouts ask for the height at the width of the cell, which may be wider than the label can
// be, so the height is always taken at the narrower of the two.
class WrappedLabel : public QLabel {
  Q_OBJECT

 public:
  WrappedLabel(const QString& text, int wrap);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  int wrap() const { return wrap_; }
  int horizontal_margins() const { return contentsMargins().left() + contentsMargins().right(); }
  // The width `text` takes, wrapped at `wrap` pixels, margins included.
  int width_for(const QString& text) const;

 private:
  int wrap_;
};

// The status line: a wrapped label in which a word too long for a line (a long path) is shown
// elided in the middle, so that its start and end stay in sight; the whole text is then its
// tooltip and its accessible name. It never makes the window wider.
class StatusLine : public WrappedLabel {
  Q_OBJECT

 public:
  StatusLine(const QString& text, int wrap);

  void set_whole_text(const QString& text);
  const QString& whole_text() const { return whole_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows the whole text with each word too long for the label's width elided.
  void show_fitting();

  QString whole_;
};

// `text` with a zero-width space between the characters of each word longer than `longest`
// characters, so that a label wraps it at any character rather than running past its edge.
QString breakable_anywhere(const QString& text, int longest = 40);

// `text` without the zero-width spaces that breakable_anywhere adds.
QString without_breaks(QString text);

}  // namespace tessary
