// The outputs (monitors) the compositor advertises, where they sit in its
// layout and at what scale, and which of them is the saver's screen.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace layer::wl {

class Outputs;

struct Output {
  Outputs* owner = nullptr;
  uint32_t name = 0;  // the registry's name for it
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  int32_t x = 0, y = 0;          // logical position in the layout
  int32_t width = 0, height = 0;  // logical size
  int32_t modeW = 0, modeH = 0;   // the current mode, in physical pixels
  int32_t scale = 1;
  bool xdgDone = false;  // xdg-output gave its position and size
  bool done = false;     // wl_output's first done event arrived
  ~Output();
  // Size in physical pixels, the size of the buffers that cover it.
  int32_t PixelWidth() const { return (width ? width : modeW / scale) * scale; }
  int32_t PixelHeight() const { return (height ? height : modeH / scale) * scale; }
};

class Outputs {
 public:
  // Told when an output is complete (first done) or changed, and before one
  // goes away.
  std::function<void(Output*)> onReady;
  std::function<void(Output*)> onChanged;
  std::function<void(Output*)> onGone;

  void SetManager(zxdg_output_manager_v1* m);
  void Add(uint32_t name, wl_output* output);
  void Remove(uint32_t name);

  // The saver's screen: the output at layout position 0,0, else the first
  // one advertised. Null before any output is ready.
  Output* Primary() const;
  // The complete ones, in the order they became so.
  const std::vector<Output*>& ready() const { return announced_; }
  bool AllReady() const;

 private:
  void Settled(Output* o);
  static void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t);
  static void OnMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t);
  static void OnDone(void*, wl_output*);
  static void OnScale(void*, wl_output*, int32_t);
  static void OnName(void*, wl_output*, const char*);
  static void OnDescription(void*, wl_output*, const char*);
  static void OnLogicalPosition(void*, zxdg_output_v1*, int32_t, int32_t);
  static void OnLogicalSize(void*, zxdg_output_v1*, int32_t, int32_t);
  static void OnXdgDone(void*, zxdg_output_v1*);
  static void OnXdgName(void*, zxdg_output_v1*, const char*);
  static void OnXdgDescription(void*, zxdg_output_v1*, const char*);
  void WatchXdg(Output* o);

  zxdg_output_manager_v1* manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> list_;  // in the order advertised
  std::vector<Output*> announced_;
};

}  // namespace layer::wl
