/*
 * Connects Win32 windows to C++ objects. Create passes the object to CreateWindowExW, StaticProc
 * stores it with the window at WM_NCCREATE, and later messages reach the virtual WndProc, which
 * searches the derived class's table. The link is cut at WM_NCDESTROY, so the object must outlive
 * its window.
 */
#include "gui/window_win.h"

namespace tl::gui {

// The derived part is already gone here, so a window still open gets the base class's empty table,
// not the derived handlers.
Window::~Window() { Destroy(); }

const MessageEntry* Window::Messages() const {
  static const MessageEntry none[] = {TL_END_MESSAGES};
  return none;
}

bool Window::Create(const CreateArgs& args) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  // A class name already registered is reused as it is, so a later args.icon has no effect on it.
  if (!GetClassInfoExW(instance, args.className, &existing)) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StaticProc;
    wc.hInstance = instance;
    wc.hIcon = args.icon;
    wc.hIconSm = args.icon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = args.className;
    if (!RegisterClassExW(&wc)) return false;
  }
  HWND hwnd = CreateWindowExW(args.exStyle, args.className, args.title, args.style, args.x, args.y, args.width,
                              args.height, args.parent, nullptr, instance, this);
  return hwnd != nullptr;
}

void Window::Destroy() {
  if (hwnd_) {
    HWND h = hwnd_;
    DestroyWindow(h);  // WM_NCDESTROY clears hwnd_
    hwnd_ = nullptr;
  }
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Window::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageEntry* e = Messages(); e->message; ++e) {
    if (e->message != message) continue;
    // The first matching entry wins: a WM_COMMAND entry with command 0 hides those after it.
    if (message == WM_COMMAND && e->command != 0 && e->command != LOWORD(wParam)) continue;
    // A handler may send messages that re-enter this method; restoring the value keeps
    // CurrentMessage right for the outer handler.
    UINT saved = current_;
    current_ = message;
    LRESULT result = (this->*(e->handler))(wParam, lParam);
    current_ = saved;
    return result;
  }
  return Default(message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set this early so that a WM_CREATE handler can use Hwnd before CreateWindowExW returns.
    if (self) self->hwnd_ = hwnd;
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = self->WndProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

bool Menu::Load(HINSTANCE module, UINT id) {
  Destroy();
  menu_ = LoadMenuW(module, MAKEINTRESOURCEW(id));
  return menu_ != nullptr;
}

void Menu::Destroy() {
  if (menu_) {
    DestroyMenu(menu_);
    menu_ = nullptr;
  }
}

}  // namespace tl::gui
