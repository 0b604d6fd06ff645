#pragma once

#include <QString>
#include <QStringList>

// The message styles published for other chat programs that need special treatment here, known
// by the "CFBundleIdentifier" of their Info.plist and compared exactly.
namespace AdiumOutsideStyles {

// Renkoo: "im.adium.Renkoo.style" in its published Info.plist; older copies carry
// "com.adiumx.renkoo.style".
inline const QStringList renkooIds = {QStringLiteral("im.adium.Renkoo.style"),
                                      QStringLiteral("com.adiumx.renkoo.style")};
// The other four as those styles are commonly identified; no published copy of their bundles
// was at hand to confirm them, so a style carrying another id simply gets no special treatment.
inline const QString juiceId = QStringLiteral("com.adiumx.juice.style");
inline const QString evenMoreJuiceId = QStringLiteral("com.adiumx.evenmorejuice.style");
inline const QString paperAndPlasticId = QStringLiteral("com.adiumx.paperandplastic.style");
inline const QString modernBubblingId = QStringLiteral("com.adiumx.modernbubbling.style");

inline bool isRenkoo(const QString &id) {
  return renkooIds.contains(id);
}
inline bool isJuice(const QString &id) {
  return id == juiceId;
}
inline bool isEvenMoreJuice(const QString &id) {
  return id == evenMoreJuiceId;
}
inline bool isPaperAndPlastic(const QString &id) {
  return id == paperAndPlasticId;
}
inline bool isModernBubbling(const QString &id) {
  return id == modernBubblingId;
}

} // namespace AdiumOutsideStyles
