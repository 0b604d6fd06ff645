#include "transcript/EmojiCatalog.h"

namespace {

struct EmojiCatalogRow {
  const char *title;
  const char *emoji;
};

// Variation selectors and zero-width joiners are written as escapes: invisible characters
// are easily lost when the list is edited, and a lost joiner splits one emoji into two.
// clang-format off
constexpr EmojiCatalogRow emojiCatalogRows[EmojiCatalog::categoryCount] = {
    {"Faces",
     "😀 😃 😄 😁 😆 😅 😂 🤣 🥲 😊 😇 🙂 "
     "🙃 😉 😌 😍 🥰 😘 😗 😙 😚 😋 😛 😝 "
     "😜 🤪 🤨 🧐 🤓 😎 🥸 🤩 🥳 😏 😒 😞 "
     "😔 😟 😕 🙁 ☹\uFE0F 😣 😖 😫 😩 🥺 😢 😭 "
     "😤 😠 😡 🤬 🤯 😳 🥵 🥶 😱 😨 😰 😥 "
     "😓 🤗 🤔 🫡 🤭 🫢 🫣 🤫 🤥 😶 😐 😑 "
     "😬 🙄 😯 😦 😧 😮 😲 🥱 😴 🤤 😪 😵 "
     "🤐 🥴 🤢 🤮 🤧 😷 🤒 🤕 🤑 🤠 😈 👿 "
     "👻 💀 ☠\uFE0F 👽 🤖 💩 😺 😸 😹 😻 😼 😽 "
     "🙀 😿 😾"},
    {"People & gestures",
     "👋 🤚 🖐\uFE0F ✋ 🖖 👌 🤌 🤏 ✌\uFE0F 🤞 🫰 🤟 "
     "🤘 🤙 👈 👉 👆 🖕 👇 ☝\uFE0F 👍 👎 ✊ 👊 "
     "🤛 🤜 👏 🙌 🫶 👐 🤲 🤝 🙏 💪 🦾 🦿 "
     "🦵 🦶 👂 🦻 👃 🧠 🫀 🫁 🦷 🦴 👀 👁\uFE0F "
     "👅 👄 👶 🧒 👦 👧 🧑 👨 👩 🧔 👴 👵 "
     "🙍 🙎 🙅 🙆 💁 🙋 🧏 🙇 🤦 🤷 👮 👷 "
     "💂 🕵\uFE0F 👩\u200D⚕\uFE0F 👨\u200D🍳 👩\u200D🎓 👨\u200D🏫 👩\u200D💻 👨\u200D🚀 🧙 🧚 🧛 🧜 "
     "🧝 🧞 🧟 💃 🕺 🚶 🏃 🧘"},
    {"Animals & nature",
     "🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 "
     "🐷 🐸 🐵 🙈 🙉 🙊 🐒 🐔 🐧 🐦 🐤 🦆 "
     "🦅 🦉 🦇 🐺 🐗 🐴 🦄 🐝 🪱 🐛 🦋 🐌 "
     "🐞 🐜 🦟 🦗 🕷\uFE0F 🦂 🐢 🐍 🦎 🦖 🦕 🐙 "
     "🦑 🦐 🦞 🦀 🐡 🐠 🐟 🐬 🐳 🐋 🦈 🦭 "
     "🐊 🐅 🐆 🦓 🦍 🦧 🦣 🐘 🦛 🦏 🐪 🦒 "
     "🦘 🦬 🐄 🐎 🐖 🐏 🐑 🦙 🐐 🦌 🐕 🐈 "
     "🐓 🦃 🦚 🦜 🦢 🦩 🕊\uFE0F 🐇 🦝 🦨 🦡 🦦 "
     "🦥 🐁 🐿\uFE0F 🦔 🌵 🎄 🌲 🌳 🌴 🌱 🌿 ☘\uFE0F "
     "🍀 🍁 🍂 🍃 🌺 🌻 🌹 🌷 🌼 🌸 🌞 🌝 "
     "🌛 🌜 🌚 🌕 🌙 ⭐ 🌟 ✨ ⚡ ☄\uFE0F 💥 🔥 "
     "🌈 ☀\uFE0F 🌤\uFE0F ☁\uFE0F 🌧\uFE0F ⛈\uFE0F ❄\uFE0F ☃\uFE0F 💨 💧 🌊"},
    {"Food & drink",
     "🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🫐 🍈 🍒 "
     "🍑 🥭 🍍 🥥 🥝 🍅 🍆 🥑 🥦 🥬 🥒 🌶\uFE0F "
     "🫑 🌽 🥕 🫒 🧄 🧅 🥔 🍠 🥐 🥯 🍞 🥖 "
     "🥨 🧀 🥚 🍳 🧈 🥞 🧇 🥓 🥩 🍗 🍖 🌭 "
     "🍔 🍟 🍕 🫓 🥪 🥙 🧆 🌮 🌯 🫔 🥗 🥘 "
     "🫕 🍝 🍜 🍲 🍛 🍣 🍱 🥟 🦪 🍤 🍙 🍚 "
     "🍘 🍥 🥠 🥮 🍢 🍡 🍧 🍨 🍦 🥧 🧁 🍰 "
     "🎂 🍮 🍭 🍬 🍫 🍿 🍩 🍪 🌰 🥜 🍯 🥛 "
     "🍼 ☕ 🍵 🫖 🧃 🥤 🧋 🍶 🍺 🍻 🥂 🍷 "
     "🥃 🍸 🍹 🧉 🍾 🧊"},
    {"Travel & activities",
     "🚗 🚕 🚙 🚌 🚎 🏎\uFE0F 🚓 🚑 🚒 🚐 🛻 🚚 "
     "🚛 🚜 🛵 🏍\uFE0F 🛺 🚲 🛴 🚂 🚆 🚇 🚊 🚝 "
     "🚄 🚅 ✈\uFE0F 🛫 🛬 🛩\uFE0F 🚀 🛸 🚁 🛶 ⛵ 🚤 "
     "🛥\uFE0F 🛳\uFE0F ⛴\uFE0F 🚢 ⚓ ⛽ 🚦 🚥 🚧 🗺\uFE0F 🗿 🗽 "
     "🗼 🏰 🏯 🏟\uFE0F 🎡 🎢 🎠 ⛲ ⛱\uFE0F 🏖\uFE0F 🏝\uFE0F 🏜\uFE0F "
     "🌋 ⛰\uFE0F 🏔\uFE0F 🗻 🏕\uFE0F ⛺ 🏠 🏡 🏢 🏥 🏦 🏨 "
     "🏫 🏬 🏭 🌅 🌄 🌠 🎇 🎆 🌇 🌆 🌃 🌌 "
     "🌉 ⚽ 🏀 🏈 ⚾ 🥎 🎾 🏐 🏉 🥏 🎱 🪀 "
     "🏓 🏸 🏒 🏑 🥍 🏏 🥊 🥋 🥅 ⛳ 🏹 🎣 "
     "🤿 🛹 🛼 ⛸\uFE0F 🥌 🛷 🎿 ⛷\uFE0F 🏂 🪂 🏋\uFE0F 🤼 "
     "🤸 ⛹\uFE0F 🤺 🏊 🚣 🧗 🚴 🏆 🥇 🥈 🥉 🏅 "
     "🎖\uFE0F 🎪 🎭 🎨 🎬 🎤 🎧 🎼 🎹 🥁 🎷 🎺 "
     "🎸 🎻 🎲 🎯 🎳 🎮 🧩"},
    {"Objects & symbols",
     "⌚ 📱 💻 ⌨\uFE0F 🖥\uFE0F 🖨\uFE0F 🖱\uFE0F 🕹\uFE0F 💾 💿 📷 📸 "
     "🎥 📺 📻 🎙\uFE0F 📞 🔋 🔌 💡 🔦 🕯\uFE0F 🧯 🛢\uFE0F "
     "💸 💵 💰 💳 💎 ⚖\uFE0F 🧰 🔧 🔨 ⚒\uFE0F 🛠\uFE0F ⛏\uFE0F "
     "🔩 ⚙\uFE0F 🧱 ⛓\uFE0F 🧲 🔬 🔭 🧪 🧫 🧬 💊 💉 "
     "🩹 🩺 🚪 🪑 🛏\uFE0F 🛋\uFE0F 🚿 🛁 🧼 🪥 🧹 🧺 "
     "🧻 🪣 🗝\uFE0F 🔑 🔒 🔓 🎁 🎈 🎏 🎀 🎊 🎉 "
     "🪄 🪅 🧸 🪆 🖼\uFE0F 🛍\uFE0F 📚 📖 📝 ✏\uFE0F 🖊\uFE0F 🖋\uFE0F "
     "🖌\uFE0F 🖍\uFE0F 📁 📂 🗂\uFE0F 📅 📆 📌 📍 📎 🖇\uFE0F 📐 "
     "📏 ✂\uFE0F 🗑\uFE0F 📮 ✉\uFE0F 📧 📨 📩 📦 ❤\uFE0F 🧡 💛 "
     "💚 💙 💜 🖤 🤍 🤎 💔 ❤\uFE0F\u200D🔥 💕 💞 💓 💗 "
     "💖 💘 💝 💟 ☮\uFE0F ✝\uFE0F ☪\uFE0F 🕉\uFE0F ☸\uFE0F ✡\uFE0F ☯\uFE0F ♈ "
     "♉ ♊ ♋ ♌ ♍ ♎ ♏ ♐ ♑ ♒ ♓ ✅ "
     "☑\uFE0F ✔\uFE0F ❌ ❎ ➕ ➖ ➗ ✖\uFE0F ♾\uFE0F ❗ ❓ ‼\uFE0F "
     "⁉\uFE0F 💯 🔴 🟠 🟡 🟢 🔵 🟣 ⚫ ⚪ 🟤 🟥 "
     "🟧 🟨 🟩 🟦 🟪 ⬛ ⬜ 🟫 🔺 🔻 🔶 🔷 "
     "🔸 🔹 🔔 🔕 📣 💬 💭 💤"},
    {"Flags",
     "🏁 🚩 🎌 🏴 🏳\uFE0F 🏳\uFE0F\u200D🌈 🏳\uFE0F\u200D⚧\uFE0F 🏴\u200D☠\uFE0F 🇬🇧 🇮🇪 🇺🇸 🇨🇦 "
     "🇦🇺 🇳🇿 🇫🇷 🇩🇪 🇪🇸 🇮🇹 🇵🇹 🇳🇱 🇧🇪 🇨🇭 🇦🇹 🇩🇰 "
     "🇸🇪 🇳🇴 🇫🇮 🇮🇸 🇵🇱 🇨🇿 🇺🇦 🇬🇷 🇹🇷 🇮🇳 🇨🇳 🇯🇵 "
     "🇰🇷 🇸🇬 🇹🇭 🇻🇳 🇵🇭 🇮🇩 🇲🇾 🇧🇷 🇲🇽 🇦🇷 🇨🇱 🇨🇴 "
     "🇵🇪 🇿🇦 🇪🇬 🇳🇬 🇰🇪 🇲🇦 🇸🇦 🇦🇪 🇮🇱 🇵🇸 🇺🇳 🇪🇺"},
};
// clang-format on

} // namespace

namespace EmojiCatalog {

const QList<Category> &categories() {
  static const QList<Category> list = [] {
    QList<Category> made;
    for (const EmojiCatalogRow &row : emojiCatalogRows)
      made.append({QString::fromUtf8(row.title), QString::fromUtf8(row.emoji)});
    return made;
  }();
  return list;
}

QStringList emoji(qsizetype categoryIndex) {
  if (categoryIndex < 0 || categoryIndex >= categories().size())
    return {};
  // A space never sits inside an emoji, so splitting at spaces keeps every cluster whole.
  return categories().at(categoryIndex).emoji.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace EmojiCatalog
