// The updater window as designed, free of any toolkit: its size, caption, colours, font and start
// delay, and each control's name, parent, bounds, text, font and colour. Both front-ends build
// their window from it and both window tests check the built window against it.
#pragma once

#include <cstdint>
#include <optional>

#include "display/progress_display.h"
#include "update/build_config.h"

namespace display {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct Font {
  const char* family;
  int pixel_height;  // the character height, without internal leading
  bool bold;
};

struct WindowDescription {
  const char* caption;  // UTF-8; names the taskbar button, never drawn (the window has no border)
  int width;            // the client area, which is the whole window
  int height;
  Rgb background;      // the window's and both panels'
  Font font;           // every control that sets none inherits it
  int start_delay_ms;  // from the show to the one run
};

inline constexpr WindowDescription kUpdaterWindow{
    .caption = "Zarvo自动升级",
    .width = 498,
    .height = 300,
    .background = {255, 255, 255},
    .font = {"Tahoma", 11, false},
    .start_delay_ms = update::build::kStartDelayMs,
};

enum class ControlKind { kPanel, kImage, kLabel, kProgressBar, kEdit, kButton };

struct Bounds {
  int left;
  int top;
  int width;
  int height;
};

struct ControlDescription {
  const char* name;  // the designed name, which the front-ends' members keep
  ControlKind kind;
  const char* parent;  // the designed name of a panel; nullptr: the window
  // In the parent's client area, which for a panel starts inside its 2-pixel sunken edge. A
  // label's width and height are those of its designed text: it sizes itself to its text.
  Bounds bounds;
  const char* text;  // UTF-8; nullptr: no text
  Font font;
  std::optional<Rgb> colour;  // of the text; nullopt: the system's window-text colour
};

inline constexpr Font kLabelFont{kUpdaterWindow.font.family, 19, true};
inline constexpr std::optional<Rgb> kWindowText;
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Bounds kFillsTheWindow{0, 0, kUpdaterWindow.width, kUpdaterWindow.height};

// One control a row: name, kind and parent, then bounds, text, font and text colour.
// clang-format off

// The progress panel, shown from the start.
inline constexpr ControlDescription kPanel1{"Panel1", ControlKind::kPanel, nullptr,
    kFillsTheWindow, nullptr, kUpdaterWindow.font, kWindowText};
inline constexpr ControlDescription kProgressBar1{"ProgressBar1", ControlKind::kProgressBar, "Panel1",
    {32, 160, 361, 25}, nullptr, kUpdaterWindow.font, kWindowText};
inline constexpr ControlDescription kImage1{"Image1", ControlKind::kImage, "Panel1",
    {16, 80, 147, 42}, nullptr, kUpdaterWindow.font, kWindowText};
inline constexpr ControlDescription kLabel1{"Label1", ControlKind::kLabel, "Panel1",
    {169, 91, 116, 23}, "正在升级......", kLabelFont, kWindowText};
inline constexpr ControlDescription kLabel2{"Label2", ControlKind::kLabel, "Panel1",
    {32, 211, 140, 23}, "正在下载升级包", kLabelFont, kSilver};
inline constexpr ControlDescription kLabel3{"Label3", ControlKind::kLabel, "Panel1",
    {415, 162, 59, 23}, ProgressDisplay::kInitialText, kLabelFont, kRed};

// The notice panel, shown instead of the progress panel on Windows XP.
inline constexpr ControlDescription kPanel2{"Panel2", ControlKind::kPanel, nullptr,
    kFillsTheWindow, nullptr, kUpdaterWindow.font, kWindowText};
inline constexpr ControlDescription kLabel4{"Label4", ControlKind::kLabel, "Panel2",
    {32, 19, 425, 23}, "亲爱的Zarvo用户，您正在使用的是XP系统，", kLabelFont, kWindowText};
inline constexpr ControlDescription kLabel5{"Label5", ControlKind::kLabel, "Panel2",
    {32, 62, 436, 23}, "我们已经不再支持，请复制下面网址使用360或是", kLabelFont, kWindowText};
inline constexpr ControlDescription kLabel6{"Label6", ControlKind::kLabel, "Panel2",
    {31, 99, 230, 23}, "QQ浏览器打开进行操作：", kLabelFont, kWindowText};
inline constexpr ControlDescription kEdit1{"Edit1", ControlKind::kEdit, "Panel2",
    {15, 154, 459, 31}, update::build::kLoginUrl, kLabelFont, kRed};
inline constexpr ControlDescription kButton1{"Button1", ControlKind::kButton, "Panel2",
    {192, 230, 75, 25}, "确定", kUpdaterWindow.font, kWindowText};

// clang-format on

// Every control, in the order the window holds them.
inline constexpr const ControlDescription* kControls[] = {
    &kPanel1, &kProgressBar1, &kImage1, &kLabel1, &kLabel2, &kLabel3,
    &kPanel2, &kLabel4,       &kLabel5, &kLabel6, &kEdit1,  &kButton1,
};

}  // namespace display
