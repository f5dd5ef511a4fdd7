// The message queue: posted messages, input, paint and timers, in the order
// the original hands them out, and the calls that send and dispatch them.
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/internal/gdi.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {

// Hands messages to window procedures, either directly through Send or by way of the queue that
// GetMessage and PeekMessage read. TakeMessage is the heart of it: it tries posted messages, a
// pending quit, input, paint and timers in that order, and gives out the first match. Paint and
// timer messages are not stored but made on demand from the windows' invalid state and the timer
// list. When nothing matches, GetMessage shows the damage and waits on the backend, then tries
// again. The queues, timers, hooks and registered names share the one State that S() returns.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = W(wnd);
  if (!w || !w->proc) return 0;
  return w->proc(wnd, msg, wParam, lParam);
}

void PurgeMessagesOf(HWND wnd) {
  auto drop = [wnd](std::deque<MSG>& q) {
    q.erase(std::remove_if(q.begin(), q.end(), [wnd](const MSG& m) { return m.hwnd == wnd; }),
            q.end());
  };
  drop(S().posted);
  drop(S().inputMsgs);
}

void RemoveTimersOf(HWND wnd) {
  auto& t = S().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [wnd](const Timer& x) { return x.hwnd == wnd; }),
          t.end());
}

// Serves two callers: DispatchMessage drops ticks whose timer is gone, and SetTimer avoids ids
// still in use by timers without a window.
bool TimerAlive(HWND wnd, UINT id) {
  for (const Timer& t : S().timers) {
    if (t.hwnd == wnd && t.id == id) return true;
  }
  return false;
}

namespace {

// A filter of 0 lets everything through; otherwise the window itself and its descendants match.
bool WindowMatches(HWND filter, HWND wnd) {
  return filter == 0 || wnd == filter || IsChildOf(filter, wnd);
}

// The pair 0, 0 means no limit; otherwise both ends belong to the range.
bool RangeMatches(UINT first, UINT last, UINT msg) {
  return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  return WindowMatches(filter, m.hwnd) && RangeMatches(first, last, m.message);
}

MSG MakeMsg(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, uint32_t time) {
  MSG m{};
  m.hwnd = wnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  m.pt = POINT{S().ptX, S().ptY};
  // TranslateMessage passes over a message whose chTranslated is zero, so messages built here
  // yield no character unless the field is filled in later.
  m.chTranslated = 0;
  return m;
}

MSG MakeMsg(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MakeMsg(wnd, message, wParam, lParam, Now());
}

// Gives out the oldest match and leaves the messages before it in place, so a filtered read does
// not disturb the order of the rest.
bool TakeFrom(std::deque<MSG>& q, MSG* out, HWND filter, UINT first, UINT last,
              bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

// Turns pending input into messages until one matches the filter.
bool TakeInput(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  State& s = S();
  if (!s.inputMsgs.empty() && TakeFrom(s.inputMsgs, out, filter, first, last, remove)) {
    return true;
  }
  Backend* b = CurrentBackend();
  for (;;) {
    InputEvent ev;
    // Events that GetMessage got from its wait are older than what the backend still holds, so
    // they must be converted first.
    if (!s.pendingInput.empty()) {
      ev = s.pendingInput.front();
      s.pendingInput.pop_front();
    } else if (!b || !b->PollEvent(&ev)) {
      return false;
    }
    MSG m;
    if (!ConvertInput(ev, &m)) continue;
    if (Matches(m, filter, first, last)) {
      *out = m;
      // The event has already left its source, so a peek has to store the message, or the next
      // call would not find it.
      if (!remove) s.inputMsgs.push_back(m);
      return true;
    }
    // A message outside the filter is kept for a later call with a wider one.
    s.inputMsgs.push_back(m);
  }
}

bool TakePaint(MSG* out, HWND filter, UINT first, UINT last) {
  State& s = S();
  // maybeInvalid is a hint that saves the walk over the windows. InvalidateClient sets it, and it
  // is cleared here once a full walk finds no invalid window; hidden or filtered-out windows keep
  // it set.
  if (!s.maybeInvalid || !RangeMatches(first, last, WM_PAINT)) return false;
  bool any = false;
  for (HWND h : s.windows) {
    Window* w = W(h);
    if (!w || !w->hasInvalid) continue;
    any = true;
    if (!WindowMatches(filter, h) || !IsWindowVisible(h)) continue;
    *out = MakeMsg(h, WM_PAINT, 0, 0);
    // Nothing is taken away here: the window yields WM_PAINT again until BeginPaint or
    // ValidateRect clears its invalid state.
    return true;
  }
  s.maybeInvalid = any;
  return false;
}

bool TakeTimer(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (!RangeMatches(first, last, WM_TIMER)) return false;
  uint32_t now = Now();
  Timer* best = nullptr;
  for (Timer& t : S().timers) {
    // The signed difference survives the wrap of the 32-bit clock: with due at 0xFFFFFFF0 and now
    // at 0x10 it is 32, so the timer counts as due.
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    if (!WindowMatches(filter, t.hwnd) || (filter && !t.hwnd)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  if (!best) return false;
  *out = MakeMsg(best->hwnd, WM_TIMER, static_cast<WPARAM>(best->id),
                 reinterpret_cast<LPARAM>(best->proc), now);
  if (remove) {
    // One tick stands for every missed one: the next falls due one interval
    // on, skipping the intervals already past.
    best->due += best->interval;
    if (static_cast<int32_t>(now - best->due) >= 0) {
      uint32_t behind = now - best->due;
      // With an interval of 100, due 1000 and now 1350, due first becomes 1100; behind is then
      // 250, and (2 + 1) * 100 moves it to 1400. The interval must not be zero, which SetTimer
      // sees to.
      best->due += (behind / best->interval + 1) * best->interval;
    }
  }
  return true;
}

uint32_t NextDeadline() {
  uint32_t next = kNoDeadline;
  uint32_t now = Now();
  for (const Timer& t : S().timers) {
    // An overdue timer counts as due now, so that the wait does not get a deadline in the past.
    uint32_t due = static_cast<int32_t>(t.due - now) < 0 ? now : t.due;
    if (next == kNoDeadline || due < next) next = due;
  }
  return next;
}

// The start is over at the loop's first wait: what only the start needed
// goes, so that a lock holds little more than it draws with.
void TrimStart() {
  // Cleared first, so later waits skip this work unless TrimAtFirstWait is called again.
  S().trimAtFirstWait = false;
  ReleaseFontCatalog();
  malloc_trim(0);
}

bool TakeMessage(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  State& s = S();
  // Each source is looked at only when it holds something: most wakes find
  // every queue empty, and the look should cost no more than that.
  if (!s.posted.empty() && TakeFrom(s.posted, out, filter, first, last, remove)) return true;
  // Quit is a flag and not a queue entry: matching posted messages go out before it, and the
  // filter does not hold it back.
  if (s.quitPending) [[unlikely]] {
    *out = MakeMsg(0, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    if (remove) s.quitPending = false;
    return true;
  }
  if (TakeInput(out, filter, first, last, remove)) return true;
  if (s.maybeInvalid && TakePaint(out, filter, first, last)) return true;
  return TakeTimer(out, filter, first, last, remove);
}

}  // namespace

}  // namespace layer::user

using namespace layer;
using namespace layer::user;

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Send(wnd, msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam,
                       LPARAM lParam) {
  return proc ? proc(wnd, msg, wParam, lParam) : 0;
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wnd && !Alive(wnd)) return FALSE;
  S().posted.push_back(MakeMsg(wnd, msg, wParam, lParam));
  return TRUE;
}

BOOL GetMessage(MSG* msg, HWND wnd, UINT first, UINT last) {
  MSG m;
  for (;;) {
    if (TakeMessage(&m, wnd, first, last, true)) break;
    // Nothing to hand out: show what was drawn, then sleep until input
    // arrives or the next timer falls due.
    FlushDamage();
    if (S().trimAtFirstWait) [[unlikely]] TrimStart();
    Backend* b = CurrentBackend();
    // Without a backend nothing could end the wait, so the caller's loop is told to stop and *msg
    // stays untouched.
    if (!b) return FALSE;
    InputEvent ev;
    const bool got = b->WaitEvent(NextDeadline(), &ev);
    // The event is only stored here; TakeInput converts it on the next round. If the wait ended
    // without one, that round may find a timer due.
    if (got) S().pendingInput.push_back(ev);
  }
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

// Does not wait or flush damage, and returns TRUE for WM_QUIT as well, so the caller must check
// for it.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT first, UINT last, UINT flags) {
  MSG m;
  if (!TakeMessage(&m, wnd, first, last, (flags & PM_REMOVE) != 0)) return FALSE;
  if (msg) *msg = m;
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || !msg->chTranslated) return FALSE;
  UINT out;
  if (msg->message == WM_KEYDOWN) {
    out = WM_CHAR;
  } else if (msg->message == WM_SYSKEYDOWN) {
    out = WM_SYSCHAR;
  } else {
    return FALSE;
  }
  // Posted messages are looked at before input, so the character arrives ahead of the next key
  // even if that key is already waiting.
  return PostMessage(msg->hwnd, out, msg->chTranslated, msg->lParam);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER) {
    // A tick taken before KillTimer is not delivered after it.
    if (!TimerAlive(msg->hwnd, msg->wParam)) return 0;
    // TakeTimer puts the timer's callback in lParam; if there is one, it is called in place of the
    // window procedure.
    if (msg->lParam) {
      auto proc = reinterpret_cast<TIMERPROC_FN>(msg->lParam);
      proc(msg->hwnd, WM_TIMER, msg->wParam, Now());
      return 0;
    }
  }
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace layer {
void TrimAtFirstWait() { user::S().trimAtFirstWait = true; }
}  // namespace layer

// A second call before the quit is picked up replaces the exit code.
void PostQuitMessage(int16_t exitCode) {
  S().quitPending = true;
  S().quitCode = exitCode;
}

UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !name[0]) return 0;
  std::string key = name;
  for (char& c : key) {
    // Names differing only in the case of ASCII letters share one number.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  auto& r = S().registered;
  auto it = std::find(r.begin(), r.end(), key);
  size_t i = static_cast<size_t>(it - r.begin());
  if (it == r.end()) {
    // The number is 0xC000 plus the place in the list, so the last of 0x4000 entries gets 0xFFFF.
    // Names already listed are still found when the list is full.
    if (r.size() >= 0x4000) return 0;
    r.push_back(key);
  }
  return static_cast<UINT>(0xC000 + i);
}

// ---------------------------------------------------------------- timers

UINT SetTimer(HWND wnd, UINT id, UINT ms, TIMERPROC_FN proc) {
  if (wnd && !Alive(wnd)) return 0;
  State& s = S();
  // TakeTimer divides by the interval, so zero becomes 1.
  uint32_t interval = ms ? ms : 1;
  if (wnd) {
    for (Timer& t : s.timers) {
      if (t.hwnd == wnd && t.id == id) {  // the same timer starts over
        t.interval = interval;
        t.due = Now() + interval;
        t.proc = proc;
        return id ? id : 1;
      }
    }
  } else {
    // A timer without a window gets a fresh id of the layer's choosing.
    do {
      ++s.nextTimerId;
      // Zero is skipped when the counter wraps, because it means failure to the caller.
      if (s.nextTimerId == 0) s.nextTimerId = 1;
    } while (TimerAlive(0, s.nextTimerId));
    id = s.nextTimerId;
  }
  s.timers.push_back(Timer{wnd, id, interval, Now() + interval, proc});
  // Zero would read as failure, so id 0 is reported as 1, though the timer stays listed under 0.
  return id ? id : 1;
}

BOOL KillTimer(HWND wnd, UINT id) {
  auto& t = S().timers;
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (it->hwnd == wnd && it->id == id) {
      t.erase(it);
          return TRUE;
    }
  }
  return FALSE;
}

// ---------------------------------------------------------------- hooks

HOOKPROC SetWindowsHook(int16_t idHook, HOOKPROC proc) {
  if (idHook != WH_MSGFILTER || !proc) return nullptr;
  auto& h = S().hooks;
  HOOKPROC prev = h.empty() ? nullptr : h.front();
  // The newest hook goes to the front. The caller must keep the returned one if it wants to pass
  // calls on through DefHookProc.
  h.insert(h.begin(), proc);
  return prev;
}

BOOL UnhookWindowsHook(int16_t idHook, HOOKPROC proc) {
  if (idHook != WH_MSGFILTER) return FALSE;
  auto& h = S().hooks;
  auto it = std::find(h.begin(), h.end(), proc);
  if (it == h.end()) return FALSE;
  h.erase(it);
  return TRUE;
}

LRESULT DefHookProc(int16_t code, WPARAM wParam, LPARAM lParam, HOOKPROC* next) {
  if (!next || !*next) return 0;
  return (*next)(code, wParam, lParam);
}

LRESULT CallMsgFilter(MSG* msg, int16_t code) {
  auto& h = S().hooks;
  if (h.empty()) return 0;
  // Just the newest hook is called from here; older ones run if it hands the call on.
  return h.front()(code, 0, reinterpret_cast<LPARAM>(msg));
}
