// A thin window layer over Win32: a Window owns one HWND and dispatches its
// messages through a table of (message, command id, member handler) entries
// that the derived class returns from Messages(). Unhandled messages go to
// DefWindowProcW. One window procedure serves every class; the object is
// found through GWLP_USERDATA, set from CreateWindowExW's parameter.
#pragma once

#include <windows.h>

namespace tl::gui {

class Window;

using Handler = LRESULT (Window::*)(WPARAM wParam, LPARAM lParam);

struct MessageEntry {
  UINT message;  // 0 ends the table
  UINT command;  // for WM_COMMAND: the command id; 0 matches any message
  Handler handler;
};

// Table entries for member functions of a class derived from Window.
#define TL_ON_MESSAGE(msg, fn) \
  ::tl::gui::MessageEntry { (msg), 0u, static_cast<::tl::gui::Handler>(fn) }
#define TL_ON_COMMAND(id, fn) \
  ::tl::gui::MessageEntry { WM_COMMAND, static_cast<UINT>(id), static_cast<::tl::gui::Handler>(fn) }
#define TL_END_MESSAGES \
  ::tl::gui::MessageEntry { 0u, 0u, nullptr }

struct CreateArgs {
  const wchar_t* className = nullptr;
  const wchar_t* title = L"";
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  HICON icon = nullptr;
};

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Registers the class (once per name) and creates the window. False when
  // CreateWindowExW failed (including a WM_CREATE handler that returned -1).
  bool Create(const CreateArgs& args);
  void Destroy();
  HWND Hwnd() const { return hwnd_; }

 protected:
  // The derived class's message table, ended by TL_END_MESSAGES.
  virtual const MessageEntry* Messages() const;
  // Called for every message; the default looks the table up.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A message the table did not handle.
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

  // The message being handled (for handlers that need it).
  UINT CurrentMessage() const { return current_; }

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  UINT current_ = 0;
};

// An owned menu handle (destroyed with its owner or when replaced).
class Menu {
 public:
  Menu() = default;
  ~Menu() { Destroy(); }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  // Destroys the held menu, then loads resource `id` from `module`; false
  // (and no menu) when it does not exist.
  bool Load(HINSTANCE module, UINT id);
  void Destroy();
  HMENU Handle() const { return menu_; }
  HMENU SubMenu(int position) const { return menu_ ? GetSubMenu(menu_, position) : nullptr; }

 private:
  HMENU menu_ = nullptr;
};

}  // namespace tl::gui
