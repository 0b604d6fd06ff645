#pragma once

#include <QPoint>
#include <QString>
#include <Qt>
#include <optional>

class QWebEngineView;

// The reader's mouse on a web view: real Qt mouse events on the view's render widget (its focus
// proxy), which the engine takes for the user's own, as it does no page script's clicks.
namespace ReaderMouse {

// The centre of the element that selector finds in the view's page, in the view's coordinates;
// none when there is no such element or its centre lies outside the view.
std::optional<QPoint> centre(QWebEngineView &view, const QString &selector);
// Moves the pointer to at, as a mouse does before it clicks.
void moveTo(QWebEngineView &view, QPoint at);
// Presses and releases button at at; false when the view has no render widget yet.
bool click(QWebEngineView &view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Clicks count times in a row at at, as the desktop delivers them (the second press a double click
// as well): two select the word there, three its paragraph; false when the view has no render
// widget.
bool clicks(QWebEngineView &view, QPoint at, int count);

} // namespace ReaderMouse
