/*
 * Produces the style sheet that configureApplication sets on the whole application. The sheet is
 * written as one literal in which palette colours stand as @name, a notation Qt style sheets do
 * not know, so withColours has to replace them before the text is handed out. Colours written
 * directly, such as #000 and #fff, pass through unchanged. The colour table and the pattern are
 * built on the first call and kept.
 */
#include "app/stylesheet.h"

#include "render/palette.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>

namespace {

// The sheet names its colours as @name, filled in from the palette the self-painted widgets use too.
QString withColours(const QString &sheet)
{
    // A new @name in the sheet needs an entry here, spelled the same, capitals included.
    static const QHash<QString, QRgb> colours = {
        {QStringLiteral("window"), palette::kWindow},           {QStringLiteral("panel"), palette::kPanel},
        {QStringLiteral("panelEdge"), palette::kPanelEdge},     {QStringLiteral("text"), palette::kText},
        {QStringLiteral("statusText"), palette::kStatusText},   {QStringLiteral("button"), palette::kButton},
        {QStringLiteral("controlEdge"), palette::kControlEdge}, {QStringLiteral("listEdge"), palette::kListEdge},
        {QStringLiteral("groove"), palette::kGroove},           {QStringLiteral("accent"), palette::kAccent},
        {QStringLiteral("accentHover"), palette::kAccentHover}, {QStringLiteral("live"), palette::kLive},
    };
    // Takes the longest run of word characters, so @panelEdge is read as one name and not as
    // @panel followed by "Edge"; replacing the names one after another as plain text could break
    // that.
    static const QRegularExpression token(QStringLiteral("@(\\w+)"));
    QString out;
    qsizetype done = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Checked only in builds with assertions; elsewhere an unknown name yields the default
        // value 0 and comes out as #000000.
        Q_ASSERT(colours.contains(m.captured(1)));
        // Copies the text between the previous token and this one. In "color:@text;" the match
        // spans 6 to 11, so "color:" is copied, the colour follows, and done = 11 leaves ";" for
        // the append after the loop.
        out += QStringView(sheet).mid(done, m.capturedStart() - done);
        out += QColor(colours.value(m.captured(1))).name();
        done = m.capturedEnd();
    }
    out += QStringView(sheet).mid(done);
    return out;
}

} // namespace

QString globalStyleSheet()
{
    // Rule order and selector prefixes matter. "QFrame#panel QWidget" contains an object name and
    // so outranks a bare "QPushButton"; the button rule therefore repeats its selector with the
    // panel and topbar prefixes. The prefixed forms only tie with the QWidget rules and win by
    // coming later. The same tie decides a spin box in a panel: it matches the @listEdge rule and,
    // further down, the @controlEdge rule, so it ends with the @controlEdge border and 4px 6px
    // padding.
    return withColours(QStringLiteral(
        "QWidget { background:@window; color:@text; font-size:13px; }\n"
        "QFrame#panel { background:@panel; border:1px solid @panelEdge; border-radius:8px; }\n"
        "QFrame#panel QWidget { background:@panel; }\n"
        "QFrame#topbar { background:#000; border-bottom:2px solid @accent; }\n"
        "QFrame#topbar QWidget { background:#000; }\n"
        "QLabel#title { font-size:18px; font-weight:800; letter-spacing:2px; }\n"
        "QLabel#head { color:#fff; font-weight:700; border-left:3px solid @accent; padding-left:6px; }\n"
        "QPushButton, QFrame#panel QPushButton, QFrame#topbar QPushButton "
        "{ background:@button; border:1px solid @controlEdge; border-radius:6px; padding:6px 12px; }\n"
        "QPushButton:hover, QFrame#panel QPushButton:hover, QFrame#topbar QPushButton:hover "
        "{ border-color:@accentHover; }\n"
        // Undo and redo with nothing to take back must look it.
        "QPushButton:disabled, QFrame#panel QPushButton:disabled, QFrame#topbar QPushButton:disabled "
        "{ color:#55555c; border-color:@panelEdge; }\n"
        "QPushButton:checked, QFrame#topbar QPushButton:checked "
        "{ background:@accent; border-color:@live; font-weight:700; }\n"
        "QPushButton#primary, QFrame#panel QPushButton#primary "
        "{ background:@accent; border-color:@accentHover; font-weight:700; }\n"
        "QFrame#panel QListWidget, QFrame#panel QPlainTextEdit, QFrame#panel QSpinBox, QFrame#panel QFontComboBox "
        "{ background:@window; border:1px solid @listEdge; border-radius:6px; padding:3px; }\n"
        "QListWidget::item { padding:5px; border-radius:4px; }\n"
        "QListWidget::item:selected { background:@accent; color:#fff; }\n"
        "QSlider::groove:horizontal { height:4px; background:@groove; }\n"
        "QSlider::sub-page:horizontal { background:@accent; }\n"
        "QSlider::handle:horizontal { background:#fff; width:12px; margin:-5px 0; border-radius:6px; }\n"
        "QPushButton#donate, QFrame#panel QPushButton#donate "
        "{ background:#fff; color:@accent; border:2px solid @accent; border-radius:15px; padding:5px 16px; "
        "font-weight:800; }\n"
        "QPushButton#donate:hover, QFrame#panel QPushButton#donate:hover { background:@accent; color:#fff; }\n"
        "QTabWidget::pane { border:0; }\n"
        "QTabBar::tab { background:@panel; padding:7px 8px; border:1px solid @panelEdge; border-bottom:0; }\n"
        "QTabBar::tab:selected { background:@accent; font-weight:700; }\n"
        "QLineEdit, QComboBox, QSpinBox, QFrame#panel QLineEdit, QFrame#panel QComboBox, QFrame#panel QSpinBox, "
        "QScrollArea QSpinBox, QScrollArea QComboBox "
        "{ background:@window; border:1px solid @controlEdge; border-radius:6px; padding:4px 6px; }\n"
        "QComboBox QAbstractItemView { background:@panel; selection-background-color:@accent; }\n"
        "QStatusBar { background:#000; color:@statusText; }\n"
        "QMenu { border:1px solid @controlEdge; }\n"
        "QMenu::item:selected { background:@accent; }\n"
        "QToolTip { background:#fff; color:#000; border:1px solid @accent; }\n"));
}
