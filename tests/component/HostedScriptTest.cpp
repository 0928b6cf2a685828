// The interpreter inside the real component, as the host control reaches it: frame
// scripts raising FSCommand and FlashCall (answered synchronously with SetReturnValue),
// variables, the movie's callbacks, and timelines and properties by target path.
#include "tests/component/ComponentTestSupport.h"

#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class HostedScriptTest : public HostedComponentTest {
 protected:
  // Loads the scripted movie into an active host that records its events; FlashCall
  // "ask" is answered with <string>ok</string>, every other request left unanswered.
  void LoadScriptedMovie() {
    MakeActiveHost(120, 90);
    Host->OnFSCommand = [this](TFlashPlayer3*, const std::wstring& command, const std::wstring& args) {
      Events.push_back(L"fscommand " + command + L" " + args);
    };
    Host->OnFlashCall = [this](TFlashPlayer3* sender, const std::wstring& request) {
      // The movie waits inside the event: the host may read it meanwhile.
      Events.push_back(L"flashcall " + request + L" greeting=" + sender->GetVariable(L"greeting"));
      if (request.find(L"name=\"ask\"") != std::wstring::npos) sender->SetReturnValue(L"<string>ok</string>");
    };
    LoadMovie(ScriptedMovie());
    ASSERT_TRUE(PumpUntil([&] { return Host->GetReadyState() == 4 && !Host->GetVariable(L"unanswered").empty(); }))
        << "the frame's actions did not run";
  }
  std::vector<std::wstring> Events;
};

TEST_F(HostedScriptTest, FrameActionsRaiseFSCommandAndFlashCallWhoseAnswerTheScriptKeeps) {
  LoadScriptedMovie();
  // javascript: and http URLs raise nothing; the two calls arrive in order.
  const std::vector<std::wstring> expected = {
      L"fscommand hello world",
      L"flashcall <invoke name=\"ask\" returntype=\"xml\"><arguments><number>7</number></arguments></invoke>"
      L" greeting=hi",
      L"flashcall <invoke name=\"quiet\" returntype=\"xml\"><arguments><number>0</number></arguments></invoke>"
      L" greeting=hi",
  };
  EXPECT_EQ(Events, expected);
  EXPECT_EQ(Host->GetVariable(L"answer"), L"ok");
  // An unanswered call gets null, not the answer of the call before it.
  EXPECT_EQ(Host->GetVariable(L"unanswered"), L"null");
  // An answer given outside an event reaches nobody.
  Host->SetReturnValue(L"<string>stale</string>");
  EXPECT_EQ(Host->GetVariable(L"answer"), L"ok");
  // A frame's actions run once: the events stay as they were while the movie plays on.
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(Events.size(), expected.size());
}

TEST_F(HostedScriptTest, VariablesAndCallbacksByTheHost) {
  LoadScriptedMovie();
  struct {
    const wchar_t* read;
    const wchar_t* value;
  } const reads[] = {
      {L"greeting", L"hi"},
      {L"_level0.greeting", L"hi"},
      {L"/:greeting", L"hi"},
      {L"nothing", L""},
  };
  for (const auto& r : reads) EXPECT_EQ(Host->GetVariable(r.read), r.value) << Narrow(r.read);
  Host->SetVariable(L"greeting", L"hello again");
  EXPECT_EQ(Host->GetVariable(L"greeting"), L"hello again");
  Host->SetVariable(L"/child:inner", L"5");
  EXPECT_EQ(Host->GetVariable(L"_level0.child.inner"), L"5");

  EXPECT_EQ(Host->CallFunction(L"<invoke name=\"twice\" returntype=\"xml\"><arguments><number>21</number>"
                               L"</arguments></invoke>"),
            L"<number>42</number>");
  EXPECT_EQ(Host->CallFunction(L"<invoke name=\"absent\" returntype=\"xml\"><arguments></arguments></invoke>"),
            L"<undefined/>");
}

TEST_F(HostedScriptTest, TimelinesAndPropertiesByTargetPath) {
  LoadScriptedMovie();
  // Any of the host's spellings of the child's path reaches it; TGotoFrame stops it there.
  for (const wchar_t* target : {L"child", L"/child", L"_level0.child", L"_root/child", L"/CHILD"}) {
    Host->TGotoFrame(target, 1);
    EXPECT_EQ(Host->TCurrentFrame(target), 1) << Narrow(target);
  }
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(Host->TCurrentFrame(L"/child"), 1) << "the clip stays where the host put it";
  EXPECT_EQ(Host->TGetPropertyNum(L"/child", 4), 2.0) << "_currentframe counts from 1";
  EXPECT_EQ(Host->TCurrentLabel(L"/child"), L"");
  Host->TGotoLabel(L"/child", L"last");
  EXPECT_EQ(Host->TCurrentFrame(L"/child"), 2);
  EXPECT_EQ(Host->TCurrentLabel(L"/child"), L"last");
  Host->TPlay(L"/child");
  EXPECT_TRUE(PumpUntil([&] { return Host->TCurrentFrame(L"/child") != 2; }, 5)) << "TPlay starts the clip";
  Host->TStopPlay(L"/child");
  const LONG stopped = Host->TCurrentFrame(L"/child");
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(Host->TCurrentFrame(L"/child"), stopped);
  // The main timeline still answers as before; an unknown target answers defaults.
  EXPECT_EQ(Host->TCurrentFrame(L"/"), 0);
  EXPECT_EQ(Host->TCurrentFrame(L"/nobody"), 0);
  EXPECT_EQ(Host->TGetProperty(L"/nobody", 0), L"");

  // Properties by the numbers scripts use for them.
  Host->TSetPropertyNum(L"/child", 0, 33);  // _x
  Host->TSetProperty(L"child", 1, L"12.5");  // _y
  Host->TSetProperty(L"child", 2, L"50");  // _xscale
  EXPECT_EQ(Host->TGetPropertyNum(L"/child", 0), 33.0);
  EXPECT_EQ(Host->TGetProperty(L"/child", 1), L"12.5");
  EXPECT_EQ(Host->TGetPropertyAsNumber(L"/child", 2), 50.0);
  EXPECT_EQ(Host->TGetPropertyNum(L"/child", 8), 10.0) << "_width: the 20-pixel square at half width";
  EXPECT_EQ(Host->TGetProperty(L"/child", 13), L"child");  // _name
  EXPECT_EQ(Host->TGetProperty(L"/child", 11), L"/child");  // _target
  EXPECT_EQ(Host->GetVariable(L"child._x"), L"33");
}

TEST_F(HostedScriptTest, CallFrameRunsAFramesActionsNow) {
  LoadScriptedMovie();
  Events.clear();
  // Frame 0 of the main timeline again, by number and by a label it does not have.
  Host->TCallFrame(L"/", 0);
  EXPECT_EQ(Events.size(), 3u) << "fscommand and both calls once more";
  Host->TCallLabel(L"/", L"nowhere");
  EXPECT_EQ(Events.size(), 3u);
}

}  // namespace

namespace {

// FlashVars and the query of the movie's URL are variables of the main timeline before
// its first frame runs: the frame's own assignment replaces an early value. A file is
// found without its query.
TEST_F(HostedScriptTest, FlashVarsAndTheUrlsQueryComeBeforeTheFirstFrame) {
  MakeActiveHost(120, 90);
  const TBytes swf = ScriptedMovie();
  wchar_t dir[MAX_PATH], file[MAX_PATH];
  ASSERT_TRUE(GetTempPathW(MAX_PATH, dir) && GetTempFileNameW(dir, L"kfv", 0, file));
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, swf.data(), static_cast<DWORD>(swf.size()), &written, nullptr);
  CloseHandle(h);
  Host->PutFlashVars(L"from=host&greeting=early");
  Host->PutMovie(std::wstring(file) + L"?extra=query%20text");
  ASSERT_TRUE(PumpUntil([&] { return Host->GetReadyState() == 4; }));
  EXPECT_EQ(Host->GetVariable(L"from"), L"host");
  EXPECT_EQ(Host->GetVariable(L"extra"), L"query text");
  EXPECT_EQ(Host->GetVariable(L"greeting"), L"hi");
  Host->PutMovie(L"-");
  DeleteFileW(file);
}

}  // namespace
