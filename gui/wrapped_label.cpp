/*
 * Labels that wrap plain text at a fixed pixel width and size themselves to their widest wrapped
 * line. StatusLine keeps the full text in whole_ and rebuilds the shown text in show_fitting on
 * every resize and every set_whole_text, middle-eliding each word wider than the room left inside
 * the margins. breakable_anywhere and without_breaks undo each other: the first puts zero-width
 * spaces between the graphemes of long words, the second removes every zero-width space.
 */
#include "gui/wrapped_label.h"

#include <QFontMetrics>
#include <QRect>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace tessary {
namespace {

// An invisible break opportunity: the label may wrap here without drawing anything.
constexpr QChar ZERO_WIDTH_SPACE(0x200B);

// Calls `use(start, length, is_word)` for each run of `text` in turn: words, and the spaces
// between them.
template <class Use>
void for_each_run(const QString& text, Use use) {
  qsizetype start = 0;
  while (start < text.size()) {
    const bool space = text[start].isSpace();
    qsizetype end = start;
    while (end < text.size() && text[end].isSpace() == space) ++end;
    use(start, end - start, !space);
    start = end;
  }
}

}  // namespace

WrappedLabel::WrappedLabel(const QString& text, int wrap) : QLabel(text), wrap_(wrap) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
  return QLabel::heightForWidth(std::min(width, wrap_ + horizontal_margins()));
}

int WrappedLabel::width_for(const QString& text) const {
  // The very tall rectangle leaves only the width wrap_ to limit the lines.
  const QRect lines =
      fontMetrics().boundingRect(QRect(0, 0, wrap_, 1 << 20), Qt::TextWordWrap, text);
  return std::min(lines.width() + 1, wrap_) + horizontal_margins();
}

QSize WrappedLabel::sizeHint() const {
  const int width = width_for(text());
  return {width, heightForWidth(width)};
}

StatusLine::StatusLine(const QString& text, int wrap) : WrappedLabel(text, wrap), whole_(text) {}

void StatusLine::set_whole_text(const QString& text) {
  whole_ = text;
  show_fitting();
  updateGeometry();
}

QSize StatusLine::sizeHint() const {
  // As wide as the whole text would be: an elided word must not keep the line narrow once the
  // window is wider again.
  const int width = width_for(whole_);
  return {width, heightForWidth(width)};
}

QSize StatusLine::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 10 + horizontal_margins(),
          QLabel::minimumSizeHint().height()};
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  show_fitting();
}

void StatusLine::show_fitting() {
  // The room is the content width, capped at wrap_: width 500, wrap 300, margins 10 gives 300.
  const int room = std::min(width(), wrap() + horizontal_margins()) - horizontal_margins();
  const QFontMetrics metrics = fontMetrics();
  QString shown;
  for_each_run(whole_, [&](qsizetype start, qsizetype length, bool word) {
    const QString run = whole_.mid(start, length);
    shown += word && metrics.horizontalAdvance(run) > room
                 ? metrics.elidedText(run, Qt::ElideMiddle, room)
                 : run;
  });
  const bool elided = shown != whole_;
  setToolTip(elided ? whole_ : QString());
  setAccessibleName(elided ? whole_ : QString());
  // Skips setText when a resize leaves the shown text unchanged.
  if (shown != text()) setText(shown);
}

QString breakable_anywhere(const QString& text, int longest) {
  QString broken;
  for_each_run(text, [&](qsizetype start, qsizetype length, bool word) {
    const QString run = text.mid(start, length);
    // Whitespace runs and words of at most `longest` UTF-16 units pass unchanged.
    if (!word || length <= longest) {
      broken += run;
      return;
    }
    // Between characters as a reader sees them, never inside one.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
    qsizetype from = 0;
    // toNextBoundary returns -1 past the end, which ends the loop; with longest 2, "abc" becomes
    // "a", break, "b", break, "c".
    for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
      if (from > 0) broken += ZERO_WIDTH_SPACE;
      broken += run.mid(from, to - from);
      from = to;
    }
  });
  return broken;
}

QString without_breaks(QString text) { return text.remove(ZERO_WIDTH_SPACE); }

}  // namespace tessary
