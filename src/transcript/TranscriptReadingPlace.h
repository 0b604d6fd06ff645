#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QVariant;
class QWebEnginePage;

// The reader's place in a transcript page, kept while the page lives, so that a page the app
// loads again (after its process ended) opens where the reader was rather than at its end. A
// while after the page last scrolled, the page's scroll keeper is asked for the first message in
// view and how far it stands from the top; a reader who follows the end has no place to keep.
class TranscriptReadingPlace : public QObject {
  Q_OBJECT
public:
  // How long after the last scroll the place is asked for, and the most of the page's answer
  // kept (a message's id and two numbers).
  static constexpr int settleMs = 250;
  static constexpr qsizetype answerMaxChars = 1024;

  // Runs a script in the page's script world, the scroll keeper's, and gives its value.
  using Runner = std::function<void(const QString &script, std::function<void(const QVariant &)>)>;

  explicit TranscriptReadingPlace(QObject *parent = nullptr);

  // Follows page's scrolling from now on (the page shown before is no longer followed).
  void follow(QWebEnginePage &page, Runner run);
  // Another chat or style is shown: the place kept was another page's.
  void forget();
  // The statement that puts the reader back at the place kept, or none when the reader followed
  // the end.
  std::optional<QString> restoreScript() const;

private:
  void ask();

  QTimer settle_;
  Runner run_;
  // The place as the scroll keeper's capture() gave it, as JSON.
  std::optional<QString> place_;
  quint64 generation_ = 0;
};
