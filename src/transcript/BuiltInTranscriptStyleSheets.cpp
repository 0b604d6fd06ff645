#include "transcript/BuiltInTranscriptStyleSheets.h"

#include "transcript/EmojiFontFace.h"

#include <QStringList>

namespace {

// The document links and the action buttons, coloured alike in every style.
struct BuiltInSheetPanels {
  const char *documentBackground;
  const char *documentText;
  const char *actionsBackground;
  const char *actionsBorder;
  const char *actionsButton;
  const char *actionsDelete;
};

// The colours of one style in one look.
struct BuiltInSheetColours {
  const char *page;
  const char *text;
  const char *incoming;
  const char *incomingBorder;
  const char *outgoing;
  const char *outgoingBorder;
  const char *avatarFrom;
  const char *avatarTo;
  const char *senderIncoming;
  const char *senderOutgoing;
  const char *timeAndMeta;
  const char *ticksAndLinks;
  BuiltInSheetPanels panels;
  const char *shadow;
  // Sage's avatar outline: the inner and the outer ring.
  const char *innerRing = nullptr;
  const char *outerRing = nullptr;
};

// The shapes of one style, the same in both looks.
struct BuiltInSheetShape {
  const char *pagePadding;
  const char *messageMargin;
  const char *messageGap; // nullptr keeps the base gap
  const char *radius;
  const char *outgoingRadius; // nullptr when outgoing bubbles have the same shape
  int avatarAngle;
  // The narrow window.
  const char *narrowPagePadding;
  const char *narrowMessageMargin;
  int narrowAvatar;
  int narrowBubbleInset;
  int narrowRadius;
  const char *narrowSenderGap;  // nullptr keeps the wider gap
  const char *narrowSenderTime; // extra declarations for the sender-bar time, or nullptr
};

struct BuiltInSheetStyle {
  MessageViewStyle style;
  BuiltInSheetShape shape;
  BuiltInSheetColours light;
  BuiltInSheetColours dark;
};

const BuiltInSheetStyle builtInSheetStyles[] = {
    {MessageViewStyle::nightShiftMoonstone,
     {"28px 4%", "18px 0", nullptr, "16px", nullptr, 135, "14px 10px", "12px 0", 30, 38, 13, "10px",
      nullptr},
     {"radial-gradient(circle at 20% 0, #fff, #f4f3fa 52%, #ececf4)",
      "#252432",
      "#fff",
      "#dedde8",
      "#e4e0f5",
      "#cbc5e8",
      "#8f8ba8",
      "#65617c",
      "#625d82",
      "#51497f",
      "#7d7b88",
      "#6659b7",
      {"rgba(91,80,150,.08)", "#5e53a1", "#fff", "#d9d6e8", "#6257a6", "#c94450"},
      "0 5px 18px rgba(45,42,72,.08)"},
     {"radial-gradient(circle at 20% 0, #25283a, #151722 52%, #101119)",
      "#e7e5ef",
      "#252836",
      "#373b4d",
      "#3d395d",
      "#555077",
      "#77758e",
      "#4c4a61",
      "#bbb8d8",
      "#d0c9ff",
      "#8d90a2",
      "#aaa2ed",
      {"rgba(255,255,255,.07)", "#c7c2ff", "#292b39", "#45485d", "#c8c3ef", "#ef929a"},
      "0 5px 18px rgba(0,0,0,.22)"}},
    {MessageViewStyle::nightShiftEmber,
     {"28px 4%", "18px 0", nullptr, "16px", nullptr, 135, "14px 10px", "12px 0", 30, 38, 13, "10px",
      nullptr},
     {"linear-gradient(150deg, #fffaf5, #f8f1e9 58%, #f1e8df)",
      "#332820",
      "#fffdfa",
      "#eadfd4",
      "#f5d7bd",
      "#e5bd99",
      "#b77b52",
      "#855b40",
      "#8b5735",
      "#884a20",
      "#887b71",
      "#a65d2d",
      {"rgba(171,99,48,.08)", "#965326", "#fffdfa", "#e5d5c8", "#985d35", "#c94940"},
      "0 5px 18px rgba(77,48,27,.08)"},
     {"linear-gradient(150deg, #201b18, #121110 58%, #0d0d0c)",
      "#eee5dc",
      "#282421",
      "#3b342e",
      "#4b3022",
      "#69422c",
      "#a26842",
      "#604331",
      "#d4a37f",
      "#edb27d",
      "#9d8e82",
      "#e2a26e",
      {"rgba(255,255,255,.06)", "#edb27d", "#2b2521", "#514238", "#e0ad86", "#ed8a82"},
      "0 5px 18px rgba(0,0,0,.24)"}},
    {MessageViewStyle::nightShiftDeepSea,
     {"28px 4%", "18px 0", nullptr, "16px", nullptr, 135, "14px 10px", "12px 0", 30, 38, 13, "10px",
      nullptr},
     {"radial-gradient(circle at 80% 0, #f7ffff, #edf8fa 46%, #e6f1f4)",
      "#173239",
      "#fafdfe",
      "#cfe2e6",
      "#b9e8ec",
      "#91d1d7",
      "#4e8e9a",
      "#32616b",
      "#3e747d",
      "#286973",
      "#6d858a",
      "#277e88",
      {"rgba(34,126,139,.08)", "#277984", "#fafdfe", "#c7dde1", "#347985", "#c8464b"},
      "0 5px 18px rgba(19,61,70,.08)"},
     {"radial-gradient(circle at 80% 0, #12313a, #0b1b24 46%, #071219)",
      "#dcebed",
      "#112934",
      "#22414b",
      "#15515a",
      "#28707a",
      "#397986",
      "#244753",
      "#8fc1c7",
      "#a5dadd",
      "#77939a",
      "#70c7cf",
      {"rgba(255,255,255,.06)", "#8ed4da", "#132d37", "#31505a", "#9bd4d8", "#ee8e91"},
      "0 5px 18px rgba(0,0,0,.23)"}},
    {MessageViewStyle::nightShiftSage,
     {"30px 5%", "20px 0", "12px", "18px 18px 18px 6px", "18px 18px 6px 18px", 145, "12px 8px",
      "11px 0", 29, 36, 14, nullptr, "display:none"},
     {"radial-gradient(circle at 12% 0, #fbfdf7, #f1f5ec 50%, #e8efe5)",
      "#273329",
      "#fff",
      "#dbe4d7",
      "#c9e3c7",
      "#aed0ad",
      "#7b9e7f",
      "#50705a",
      "#54745a",
      "#3f6747",
      "#78847a",
      "#39734b",
      {"rgba(65,110,71,.08)", "#426f49", "#fff", "#d0ddcf", "#507957", "#c84b4b"},
      "0 7px 22px rgba(48,72,48,.08)",
      "#f1f5ec",
      "#a4b9a5"},
     {"radial-gradient(circle at 12% 0, #23352a, #131c17 48%, #0d130f)",
      "#e2ebe2",
      "#1d2921",
      "#314237",
      "#365740",
      "#4d7056",
      "#6e9476",
      "#3e5d47",
      "#a8c8ac",
      "#c6dfbd",
      "#89988c",
      "#9ed69f",
      {"rgba(204,232,196,.08)", "#b8dcb5", "#243229", "#49604f", "#b9d5bb", "#ee9a97"},
      "0 7px 22px rgba(0,0,0,.22)",
      "#18241c",
      "#526b58"}},
    {MessageViewStyle::nightShiftSolar,
     {"26px 4%", "17px 0", nullptr, "24px", nullptr, 135, "13px 9px", "11px 0", 30, 37, 15, "8px",
      "font-size:9px"},
     {"radial-gradient(circle at 85% 5%, #e5ffff, transparent 35%), linear-gradient(145deg, "
      "#f7ffff, #eaf8fa 60%, #e2f2f5)",
      "#16343a",
      "#f9ffff",
      "#c9e6e9",
      "linear-gradient(135deg, #9cebef, #72d9e2)",
      "#55c4ce",
      "#51d8e3",
      "#1595aa",
      "#347b84",
      "#176a76",
      "#6e898e",
      "#168b99",
      {"rgba(23,143,157,.07)", "#187c88", "#f8ffff", "#c2e0e4", "#227f8b", "#c64355"},
      "0 8px 24px rgba(29,100,110,.09)"},
     {"radial-gradient(circle at 15% 0, #123d47, #091d25 52%, #06151b)",
      "#e2f8fa",
      "linear-gradient(145deg, #12313b, #0c2731)",
      "#28505b",
      "linear-gradient(135deg, #08788a, #08606f)",
      "#2b9cac",
      "#58dce5",
      "#168fa4",
      "#8edbe1",
      "#c3f5f6",
      "#7fa3aa",
      "#61dce5",
      {"rgba(103,224,231,.08)", "#9be9ed", "#12313a", "#34636d", "#a7e8eb", "#ff929c"},
      "0 8px 24px rgba(0,0,0,.24)"}},
};

// Inkberry's own look: full-width blocks under a glossy header bar, no avatars.
struct BuiltInInkberryColours {
  const char *page;
  const char *text;
  const char *bubble;
  const char *bubbleBorder;
  const char *header;
  const char *headerTop;
  const char *headerBottom;
  const char *headerShadow;
  const char *meta;
  const char *ticksAndLinks;
  BuiltInSheetPanels panels;
};

const BuiltInInkberryColours builtInInkberryLight = {
    "linear-gradient(165deg, #fdfcfe, #f5f2f7 60%, #eeeaf0)",
    "#292630",
    "#fff",
    "#19a8e6",
    "linear-gradient(#48cdf7, #11ace8 48%, #079bd9 52%, #2bbcf1)",
    "#8ae5ff",
    "#078dcc",
    "#087eae",
    "#9a9a9a",
    "#078fc7",
    {"#edf8fc", "#087cae", "#fff", "#19a8e6", "#087fac", "#c44355"}};

const BuiltInInkberryColours builtInInkberryDark = {
    "linear-gradient(165deg, #1e1c28, #111117 60%, #0c0c11)",
    "#ece8ef",
    "#171b20",
    "#168fc4",
    "linear-gradient(#39c5f4, #0798d7 48%, #0787c2 52%, #20aee8)",
    "#7fe1ff",
    "#047aad",
    "#036c98",
    "#aeb8bd",
    "#55cfff",
    {"#222a30", "#73d9ff", "#162630", "#168fc4", "#8de2ff", "#ff939b"}};

QString builtInSheetText(const char *text) {
  return QString::fromLatin1(text);
}

QString builtInPanelSheet(const BuiltInSheetPanels &p) {
  return QStringLiteral(".document{background:%1;color:%2}\n"
                        ".actions{background:%3;border:1px solid %4}\n"
                        ".actions button{color:%5}\n.actions .danger{color:%6}\n")
      .arg(builtInSheetText(p.documentBackground), builtInSheetText(p.documentText),
           builtInSheetText(p.actionsBackground), builtInSheetText(p.actionsBorder),
           builtInSheetText(p.actionsButton), builtInSheetText(p.actionsDelete));
}

// The narrow-window block every style ends with.
QString builtInNarrowSheet(const BuiltInSheetShape &shape) {
  const QString avatar = QString::number(shape.narrowAvatar) + QStringLiteral("px");
  QString sheet =
      QStringLiteral("@media (max-width:620px){body{padding:%1}.message{gap:7px;margin:%2}"
                     ".avatar{width:%3;height:%3;flex:0 0 %3}"
                     ".bubble,.outgoing .bubble{padding:10px 12px;max-width:calc(100% - %4px);"
                     "border-radius:%5px}"
                     ".media{max-width:100%;height:auto}"
                     ".actions,.message:hover .actions{display:flex;position:static;"
                     "overflow-x:auto;margin-top:8px}")
          .arg(builtInSheetText(shape.narrowPagePadding),
               builtInSheetText(shape.narrowMessageMargin), avatar,
               QString::number(shape.narrowBubbleInset), QString::number(shape.narrowRadius));
  if (shape.narrowSenderGap)
    sheet += QStringLiteral(".senderbar{gap:%1}").arg(builtInSheetText(shape.narrowSenderGap));
  if (shape.narrowSenderTime)
    sheet += QStringLiteral(".senderbar time{%1}").arg(builtInSheetText(shape.narrowSenderTime));
  return sheet + QStringLiteral("}\n");
}

QString builtInBubbleSheet(const BuiltInSheetShape &shape, const BuiltInSheetColours &c) {
  QString sheet =
      QStringLiteral("body{background:%1;background-attachment:fixed;color:%2;padding:%3}\n")
          .arg(builtInSheetText(c.page), builtInSheetText(c.text),
               builtInSheetText(shape.pagePadding));
  sheet += QStringLiteral(".message{margin:%1%2}\n.message.outgoing{flex-direction:row-reverse}\n")
               .arg(builtInSheetText(shape.messageMargin),
                    shape.messageGap ? QStringLiteral(";gap:") + builtInSheetText(shape.messageGap)
                                     : QString());
  sheet += QStringLiteral(".bubble{background:%1;border:1px solid %2;box-shadow:%3;"
                          "border-radius:%4}\n")
               .arg(builtInSheetText(c.incoming), builtInSheetText(c.incomingBorder),
                    builtInSheetText(c.shadow), builtInSheetText(shape.radius));
  sheet += QStringLiteral(".outgoing .bubble{background:%1;border-color:%2%3}\n")
               .arg(builtInSheetText(c.outgoing), builtInSheetText(c.outgoingBorder),
                    shape.outgoingRadius
                        ? QStringLiteral(";border-radius:") + builtInSheetText(shape.outgoingRadius)
                        : QString());
  sheet +=
      QStringLiteral(".avatar{background:linear-gradient(%1deg, %2, %3)%4}\n")
          .arg(QString::number(shape.avatarAngle), builtInSheetText(c.avatarFrom),
               builtInSheetText(c.avatarTo),
               c.innerRing ? QStringLiteral(";box-shadow:0 0 0 2px %1,0 0 0 5px %2")
                                 .arg(builtInSheetText(c.innerRing), builtInSheetText(c.outerRing))
                           : QString());
  sheet += QStringLiteral(".senderbar{color:%1}\n.outgoing .senderbar{color:%2}\n"
                          ".senderbar time,.meta{color:%3}\n.ticks,a{color:%4}\n")
               .arg(builtInSheetText(c.senderIncoming), builtInSheetText(c.senderOutgoing),
                    builtInSheetText(c.timeAndMeta), builtInSheetText(c.ticksAndLinks));
  return sheet + builtInPanelSheet(c.panels) + builtInNarrowSheet(shape);
}

QString builtInInkberrySheet(const BuiltInInkberryColours &c) {
  static const BuiltInSheetShape narrow = {
      "", "", nullptr, "", nullptr, 0, "12px 9px", "12px 0", 28, 35, 9, nullptr, "display:none"};
  QString sheet =
      QStringLiteral("body{background:%1;background-attachment:fixed;color:%2;padding:34px 7%;"
                     "font-family:-apple-system, BlinkMacSystemFont, 'Helvetica Neue', %3, "
                     "sans-serif}\n"
                     ".message{display:block;margin:0 0 3px}\n.avatar{display:none}\n")
          .arg(builtInSheetText(c.page), builtInSheetText(c.text), EmojiFontFace::quotedFamily());
  sheet += QStringLiteral(".bubble{max-width:none;width:100%;border-radius:0;padding:0 0 14px;"
                          "background:%1;border:0;border-bottom:2px solid %2;box-shadow:none}\n")
               .arg(builtInSheetText(c.bubble), builtInSheetText(c.bubbleBorder));
  sheet += QStringLiteral(".senderbar{padding:7px 15px;margin:0 0 12px;font-size:15px;color:#fff;"
                          "background:%1;border-top:1px solid %2;border-bottom:1px solid %3;"
                          "text-shadow:0 1px 1px %4}\n")
               .arg(builtInSheetText(c.header), builtInSheetText(c.headerTop),
                    builtInSheetText(c.headerBottom), builtInSheetText(c.headerShadow));
  sheet += QStringLiteral(".text{margin:0 15px}\n.media{margin:0 15px 8px}\n"
                          ".document{margin:0 15px 7px}\n"
                          ".meta{margin:5px 15px 0;text-align:right;font-size:13px;color:%1}\n"
                          ".ticks,a{color:%2}\n")
               .arg(builtInSheetText(c.meta), builtInSheetText(c.ticksAndLinks));
  return sheet + builtInPanelSheet(c.panels) + builtInNarrowSheet(narrow);
}

} // namespace

namespace BuiltInTranscriptStyleSheets {

QString base() {
  return EmojiFontFace::rule() +
         QStringLiteral("*{box-sizing:border-box}\n"
                        "html,body{margin:0;min-height:100%;font:15px "
                        "-apple-system, BlinkMacSystemFont, ") +
         EmojiFontFace::quotedFamily() +
         QStringLiteral(
             ", sans-serif;color:#17202a}\n"
             "body{padding:24px;background:linear-gradient(135deg, #fffaf2, #eef9ff);"
             "background-attachment:fixed}\n"
             ".message{display:flex;flex-direction:row;gap:10px;margin:12px "
             "0;align-items:flex-end}\n"
             ".avatar{width:36px;height:36px;flex:0 0 36px;border-radius:50%;overflow:hidden;"
             "background:#4ca7df;color:#fff;font-weight:700;font-size:11px;display:flex;"
             "align-items:center;justify-content:center}\n"
             ".avatar img{width:100%;height:100%;object-fit:cover}\n"
             ".bubble{position:relative;max-width:min(72%, 680px);padding:11px "
             "14px;border-radius:16px;"
             "background:rgba(255,255,255,.92);box-shadow:0 3px 12px rgba(0,0,0,.08);"
             // A run without spaces (a long link) breaks where it must, inside the bubble: the
             // page never scrolls sideways.
             "min-width:0;overflow-wrap:anywhere}\n"
             ".senderbar{display:flex;justify-content:space-between;gap:24px;font-size:12px;"
             "font-weight:700;color:#168b87;margin-bottom:5px}\n"
             ".senderbar time{font-weight:400;color:#8b929a}\n"
             ".meta{text-align:right;font-size:10px;color:#8b929a;margin-top:5px}\n"
             ".ticks{color:#168cff}\n"
             ".media{display:block;max-width:420px;max-height:330px;border-radius:12px;"
             "margin-bottom:8px}\n"
             ".document{display:block;padding:9px;border-radius:9px;background:rgba(0,0,0,.05);"
             "margin-bottom:7px;color:#1672d4;text-decoration:none}\n"
             "a{color:#086bd6}\n"
             ".actions{display:none;position:absolute;right:8px;top:-27px;padding:3px;"
             "border-radius:8px;background:rgba(255,255,255,.96);"
             "box-shadow:0 2px 10px rgba(0,0,0,.14);white-space:nowrap}\n"
             ".message:hover .actions{display:block}\n"
             ".actions button{border:none;background:transparent;padding:4px 7px;color:#1769aa;"
             "cursor:pointer}\n"
             ".actions .danger{color:#d23b3b}\n"
             ".selected .bubble{outline:3px solid #ff9c2a}\n");
}

QString theme(MessageViewStyle style, bool dark) {
  if (style == MessageViewStyle::nightShiftInkberry)
    return builtInInkberrySheet(dark ? builtInInkberryDark : builtInInkberryLight);
  for (const BuiltInSheetStyle &entry : builtInSheetStyles)
    if (entry.style == style)
      return builtInBubbleSheet(entry.shape, dark ? entry.dark : entry.light);
  return {};
}

} // namespace BuiltInTranscriptStyleSheets
