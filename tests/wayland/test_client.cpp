// A small Wayland client for the end-to-end tests.
//   test_client devices   plugs a virtual keyboard and a virtual pointer into
//                         the seat and keeps them there until killed, as a
//                         desktop has both before the saver starts.
//   test_client window    maps a grey toplevel and prints "key N" for every
//                         key it is given, so a test can tell whether
//                         another client gets keys while the saver locks.
//   test_client inhibit   takes the input inhibitor, as another locker would,
//                         and holds it until killed.
//   test_client burst N   types the key A N times as fast as the compositor
//                         takes it, through a virtual keyboard of its own.
//   test_client count FILE.ppm RRGGBB
//                         prints how many pixels of a screenshot (grim -t
//                         ppm) are that colour, and how many are not black.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace {

wl_compositor* g_compositor = nullptr;
wl_shm* g_shm = nullptr;
wl_seat* g_seat = nullptr;
xdg_wm_base* g_wmBase = nullptr;
zwp_virtual_keyboard_manager_v1* g_keyboards = nullptr;
zwlr_virtual_pointer_manager_v1* g_pointers = nullptr;
zwlr_input_inhibit_manager_v1* g_inhibitor = nullptr;

void OnGlobal(void*, wl_registry* reg, uint32_t name, const char* iface, uint32_t) {
  const std::string i(iface);
  if (i == wl_compositor_interface.name)
    g_compositor = static_cast<wl_compositor*>(wl_registry_bind(reg, name, &wl_compositor_interface, 4));
  else if (i == wl_shm_interface.name)
    g_shm = static_cast<wl_shm*>(wl_registry_bind(reg, name, &wl_shm_interface, 1));
  else if (i == wl_seat_interface.name && !g_seat)
    g_seat = static_cast<wl_seat*>(wl_registry_bind(reg, name, &wl_seat_interface, 5));
  else if (i == xdg_wm_base_interface.name)
    g_wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(reg, name, &xdg_wm_base_interface, 1));
  else if (i == zwp_virtual_keyboard_manager_v1_interface.name)
    g_keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(reg, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (i == zwlr_input_inhibit_manager_v1_interface.name)
    g_inhibitor = static_cast<zwlr_input_inhibit_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_input_inhibit_manager_v1_interface, 1));
  else if (i == zwlr_virtual_pointer_manager_v1_interface.name)
    g_pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

int Inhibit(wl_display* d) {
  if (!g_inhibitor) return 1;
  zwlr_input_inhibit_manager_v1_get_inhibitor(g_inhibitor);
  if (wl_display_roundtrip(d) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(d) >= 0) {
  }
  return 0;
}

// A virtual keyboard with a US keymap, as wtype and a plain desktop have.
zwp_virtual_keyboard_v1* MakeKeyboard() {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* km = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!km) return nullptr;
  char* text = xkb_keymap_get_as_string(km, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = std::strlen(text) + 1;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
  std::free(text);
  xkb_keymap_unref(km);
  xkb_context_unref(ctx);
  if (!written) return nullptr;
  zwp_virtual_keyboard_v1* kb = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_keyboards, g_seat);
  zwp_virtual_keyboard_v1_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
  close(fd);
  return kb;
}

int Devices(wl_display* d) {
  if (!g_keyboards || !g_pointers || !g_seat) {
    std::fprintf(stderr, "test_client: no virtual keyboard or pointer protocol\n");
    return 1;
  }
  if (!MakeKeyboard()) return 1;
  zwlr_virtual_pointer_v1* ptr = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_pointers, g_seat);
  zwlr_virtual_pointer_v1_frame(ptr);
  wl_display_roundtrip(d);
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(d) >= 0) {
  }
  return 0;
}

int Burst(wl_display* d, long n) {
  if (!g_keyboards || !g_seat) return 1;
  zwp_virtual_keyboard_v1* kb = MakeKeyboard();
  if (!kb) return 1;
  wl_display_roundtrip(d);
  for (long i = 0; i < n; ++i) {
    const uint32_t t = static_cast<uint32_t>(i * 2);
    zwp_virtual_keyboard_v1_key(kb, t, KEY_A, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(kb, t + 1, KEY_A, WL_KEYBOARD_KEY_STATE_RELEASED);
    // Its own connection must not overflow either.
    if (i % 100 == 99 && wl_display_roundtrip(d) < 0) return 1;
  }
  const bool ok = wl_display_roundtrip(d) >= 0;
  zwp_virtual_keyboard_v1_destroy(kb);
  wl_display_roundtrip(d);
  return ok ? 0 : 1;
}

// --- A window that reports its keys ----------------------------------------

int g_width = 0, g_height = 0;  // what the compositor asked for
wl_surface* g_surface = nullptr;
bool g_drawn = false;

// Fills the surface with grey at the size the compositor asked for.
void Draw() {
  const int w = g_width > 0 ? g_width : 200, h = g_height > 0 ? g_height : 100;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  int fd = memfd_create("window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return;
  void* px = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  std::memset(px, 0x80, bytes);
  munmap(px, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, static_cast<int32_t>(bytes));
  wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(g_surface, b, 0, 0);
  wl_surface_damage_buffer(g_surface, 0, 0, w, h);
  wl_surface_commit(g_surface);
  g_drawn = true;
}

void OnPing(void*, xdg_wm_base* b, uint32_t serial) { xdg_wm_base_pong(b, serial); }
void OnSurfaceConfigure(void*, xdg_surface* s, uint32_t serial) {
  xdg_surface_ack_configure(s, serial);
  Draw();
}
void OnTopConfigure(void*, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
  g_width = w;
  g_height = h;
}
void OnTopClose(void*, xdg_toplevel*) {}
void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) std::printf("key %u\n", key);
  std::fflush(stdout);
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

int Window(wl_display* d) {
  if (!g_wmBase || !g_seat || !g_shm) return 1;
  static const xdg_wm_base_listener kBase = {OnPing};
  static const xdg_surface_listener kSurface = {OnSurfaceConfigure};
  static const xdg_toplevel_listener kTop = {OnTopConfigure, OnTopClose, nullptr, nullptr};
  static const wl_keyboard_listener kKeys = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeat};
  xdg_wm_base_add_listener(g_wmBase, &kBase, nullptr);
  wl_keyboard* kb = wl_seat_get_keyboard(g_seat);
  wl_keyboard_add_listener(kb, &kKeys, nullptr);
  g_surface = wl_compositor_create_surface(g_compositor);
  xdg_surface* xs = xdg_wm_base_get_xdg_surface(g_wmBase, g_surface);
  xdg_surface_add_listener(xs, &kSurface, nullptr);
  xdg_toplevel* top = xdg_surface_get_toplevel(xs);
  xdg_toplevel_add_listener(top, &kTop, nullptr);
  xdg_toplevel_set_title(top, "keylog");
  wl_surface_commit(g_surface);
  while (!g_drawn && wl_display_dispatch(d) >= 0) {
  }
  wl_display_roundtrip(d);
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(d) >= 0) {
  }
  return 0;
}

}  // namespace

int Count(const char* path, const char* hex) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  int w = 0, h = 0, max = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255) return 1;
  std::fgetc(f);  // the one blank after the header
  const unsigned long want = std::strtoul(hex, nullptr, 16);
  long same = 0, lit = 0;
  unsigned char px[3];
  for (long i = 0; i < static_cast<long>(w) * h && std::fread(px, 1, 3, f) == 3; ++i) {
    const unsigned long c = (px[0] << 16) | (px[1] << 8) | px[2];
    same += c == want;
    lit += c != 0;
  }
  std::fclose(f);
  std::printf("%ld %ld\n", same, lit);
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 4) return Count(argv[2], argv[3]);
  wl_display* d = wl_display_connect(nullptr);
  if (!d) {
    std::fprintf(stderr, "test_client: no Wayland display\n");
    return 1;
  }
  wl_registry* reg = wl_display_get_registry(d);
  static const wl_registry_listener kReg = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(reg, &kReg, nullptr);
  wl_display_roundtrip(d);
  if (mode == "devices") return Devices(d);
  if (mode == "window") return Window(d);
  if (mode == "inhibit") return Inhibit(d);
  if (mode == "burst" && argc == 3) {
    // The one mode that ends by itself, leaving nothing behind.
    const int rc = Burst(d, std::strtol(argv[2], nullptr, 10));
    wl_registry_destroy(reg);
    wl_display_disconnect(d);
    return rc;
  }
  std::fprintf(stderr, "usage: test_client devices|window|inhibit|burst|count\n");
  return 2;
}
