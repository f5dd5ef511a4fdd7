// The unlock prompt with the account's password on: the typed text goes out
// as typed, the verdict that comes back decides, and the saver's own
// password counts for nothing.
#include <string>
#include <vector>

#include "password/password.h"
#include "saver_fixture.h"
#include "shell/saver.h"

namespace {

// Stands in for the guardian: keeps each try, and can be unreachable.
class JudgedBackend : public layer::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool SendAccountTry(const char* text, size_t n) override {
    tries.emplace_back(text, n);
    return reachable;
  }
  std::vector<std::string> tries;
  bool reachable = true;
};

class AccountFlowTest : public SaverFixture {
 public:
  using SaverFixture::backend_;  // for the rows' scripts

  void SetUp() override {
    SaverFixture::SetUp();
    layer::Shutdown();
    auto judged = std::make_unique<JudgedBackend>(kScreenW, kScreenH);
    judged_ = judged.get();
    backend_ = std::move(judged);
    layer::Initialize(backend_.get());
    layer::SetProfileDirectory(dir_);
    instance_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    hSaverInstance = instance_;
    LoadSaverStrings(instance_);
    fInvalidBoxOpen = 0;  // a row's run may end with the box up
    char stored[kPasswordBufferSize] = "secret";
    ScramblePassword(stored);
    // No "PWProtected": the account's password protects on its own.
    WriteProfile("[Screen Saver.Fretmoor]\r\nAccountPassword=1\r\n[ScreenSaver]\r\nPassword=" +
                 std::string(stored) + "\r\n");
  }

  void Wake() {
    backend_->QueueWait(50);
    backend_->QueueKey('A', 'a');
    backend_->QueueWait(50);
  }
  void Answer(const char* text) {
    backend_->QueueText(text);
    backend_->QueueKey(VK_RETURN, '\r');
    backend_->QueueWait(50);
  }
  void Verdict(int accepted) {
    layer::InputEvent ev;
    ev.type = layer::InputEvent::Type::AccountVerdict;
    ev.x = static_cast<int16_t>(accepted);
    backend_->QueueEvent(ev);
    backend_->QueueWait(50);
  }
  // The saver's exit code, or -100 when it still runs as the script ends.
  int16_t RunSaver() {
    try {
      return SaverMain(instance_, 0, "/s", SW_SHOWNORMAL);
    } catch (const layer::EndOfInput&) {
      return -100;
    }
  }

  JudgedBackend* judged_ = nullptr;
};

// Each row: what is typed and answered after one wake; whether the saver
// closes, whether the wrong-password box shows, and the tries sent out.
TEST_F(AccountFlowTest, OnlyTheVerdictUnlocks) {
  struct Case {
    const char* what;
    void (*script)(AccountFlowTest*);
    bool reachable;
    bool closes;
    bool box;
    std::vector<std::string> tries;
  };
  const Case cases[] = {
      {"accepted, sent as typed with case and 1252 letters kept",
       [](AccountFlowTest* t) { t->Answer("Gr\xFC\xDF" "e\x80"); t->Verdict(1); },
       true, true, false, {"Gr\xFC\xDF" "e\x80"}},
      {"refused", [](AccountFlowTest* t) { t->Answer("Secret"); t->Verdict(0); },
       true, false, true, {"Secret"}},
      {"the saver's own password is only another try",
       [](AccountFlowTest* t) { t->Answer("secret"); },
       true, false, false, {"secret"}},
      {"a second Return while the check runs sends nothing",
       [](AccountFlowTest* t) {
         t->Answer("one");
         t->backend_->QueueKey(VK_RETURN, '\r');
         t->backend_->QueueWait(50);
         t->Verdict(0);
       },
       true, false, true, {"one"}},
      {"nothing to judge it is a refusal", [](AccountFlowTest* t) { t->Answer("x"); },
       false, false, true, {"x"}},
      {"a verdict after Cancel opens nothing",
       [](AccountFlowTest* t) {
         t->Answer("late");
         t->backend_->QueueKey(VK_ESCAPE, 0x1B);
         t->backend_->QueueWait(50);
         t->Verdict(1);
         t->Wake();
         t->Verdict(1);
       },
       true, false, false, {"late"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    judged_->reachable = c.reachable;
    bool box = false;
    Wake();
    c.script(this);
    backend_->QueueAction([&] { box = box || fInvalidBoxOpen; });
    EXPECT_EQ(RunSaver() == 0, c.closes);
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(judged_->tries, c.tries);
  }
}

}  // namespace
