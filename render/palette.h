#pragma once

#include <QRgb>

// The interface colours, shared by the global style sheet and the widgets that paint themselves (scene preview,
// program monitor, scene list), so painted surfaces match the styled ones. Header only, no project dependency:
// any layer may include it. The LED picture itself never uses these.
namespace palette {

inline constexpr QRgb kWindow = qRgb(0x0e, 0x0e, 0x10);      // window and input field background
inline constexpr QRgb kPanel = qRgb(0x17, 0x17, 0x1a);       // panels and the views' surround
inline constexpr QRgb kPanelEdge = qRgb(0x2a, 0x2a, 0x2f);   // panel and tab borders
inline constexpr QRgb kText = qRgb(0xf4, 0xf4, 0xf4);        // default text
inline constexpr QRgb kStatusText = qRgb(0xbb, 0xbb, 0xbb);  // status bar text
inline constexpr QRgb kHint = qRgb(0x96, 0x96, 0x9c);        // hints and empty-state text
inline constexpr QRgb kButton = qRgb(0x23, 0x23, 0x27);      // button face
inline constexpr QRgb kControlEdge = qRgb(0x3a, 0x3a, 0x41); // button, field and menu borders
inline constexpr QRgb kListEdge = qRgb(0x2f, 0x2f, 0x35);    // lists and fields inside panels
inline constexpr QRgb kGroove = qRgb(0x33, 0x33, 0x3a);      // slider track
inline constexpr QRgb kAccent = qRgb(0xc8, 0x1e, 0x16);      // the brand red: selection, checked, primary
inline constexpr QRgb kAccentHover = qRgb(0xe5, 0x34, 0x2b); // hovered and primary borders
inline constexpr QRgb kLive = qRgb(0xff, 0x51, 0x48);        // what is on air: live scene, zone outlines

} // namespace palette
