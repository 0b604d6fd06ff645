#include "transcript/PageSignalBudget.h"

#include <algorithm>

namespace {

// Measured on the app's main thread with the page flooding each kind (a two-core machine, the
// engine drawing in software): the fixed part in microseconds, and the part for each megabyte
// carried in milliseconds.
struct PageSignalCost {
  PageSignal kind;
  qint64 fixedUs;
  qint64 perMiBMs;
};
constexpr std::array<PageSignalCost, 10> pageSignalCosts{{
    {PageSignal::console, 20, 6},
    {PageSignal::title, 60, 30},
    {PageSignal::sameDocumentAddress, 150, 60},
    {PageSignal::navigation, 300, 60},
    // A frame's document made anew: some 8 ms each at 20 a second on a loaded machine.
    {PageSignal::frameNavigation, 12000, 60},
    // The sticker's player: some 15 ms each at 20 a second on a loaded machine.
    {PageSignal::stickerFrameNavigation, 22000, 60},
    {PageSignal::dialog, 100, 10},
    {PageSignal::request, 200, 10},
    {PageSignal::selection, 30, 0},
    {PageSignal::change, 20, 30},
}};

} // namespace

qint64 PageSignalBudget::costNs(PageSignal kind, qint64 bytes) {
  const auto found = std::find_if(pageSignalCosts.cbegin(), pageSignalCosts.cend(),
                                  [kind](const PageSignalCost &each) { return each.kind == kind; });
  const PageSignalCost &cost = found != pageSignalCosts.cend() ? *found : pageSignalCosts.back();
  return cost.fixedUs * 1000 + std::max<qint64>(0, bytes) * cost.perMiBMs * 1'000'000 / (1 << 20);
}

qint64 PageSignalBudget::chargedNs(qint64 nowMs) const {
  // Drains at the share's rate: sharePercent of every millisecond passed.
  const qint64 drained = std::max<qint64>(0, nowMs - chargedAtMs_) * sharePercent * 10'000;
  return std::max<qint64>(0, chargedNs_ - drained);
}

bool PageSignalBudget::charge(PageSignal kind, qint64 bytes, qint64 nowMs) {
  const qint64 cost = costNs(kind, bytes);
  chargedNs_ = chargedNs(nowMs) + cost;
  chargedAtMs_ = nowMs;
  return chargedNs_ > capacityNs() || cost > qint64(turnMs) * 1'000'000;
}
