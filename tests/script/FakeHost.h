// Recording fakes of the display side: a tree of clips with properties and a stage that
// records trace lines, fscommands, URL requests and timeline calls in one call log.
#pragma once

#include "Assembler.h"
#include "script/ScriptEngine.h"
#include "script/ScriptHost.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scripttest {

using namespace script;

class TFakeClip : public IScriptClip {
public:
  TFakeClip(std::string name, TFakeClip* parent, std::vector<std::string>* log)
      : FName(std::move(name)), FParent(parent), FLog(log) {
    FNumbers[static_cast<int>(TClipProp::XScale)] = 100;
    FNumbers[static_cast<int>(TClipProp::YScale)] = 100;
    FNumbers[static_cast<int>(TClipProp::Alpha)] = 100;
    FNumbers[static_cast<int>(TClipProp::Visible)] = 1;
    FNumbers[static_cast<int>(TClipProp::CurrentFrame)] = 1;
    FNumbers[static_cast<int>(TClipProp::TotalFrames)] = 10;
    FNumbers[static_cast<int>(TClipProp::FramesLoaded)] = 10;
  }

  TFakeClip& Add(const std::string& name) {
    FChildren.push_back(std::make_unique<TFakeClip>(name, this, FLog));
    return *FChildren.back();
  }

  void Draw(const TDrawCall& call) override { FDraws.push_back(call); }
  double GetNumber(TClipProp p) override { return FNumbers[static_cast<int>(p)]; }
  void SetNumber(TClipProp p, double v) override {
    FNumbers[static_cast<int>(p)] = v;
    Log("set " + std::to_string(static_cast<int>(p)));
  }
  std::string GetText(TClipProp p) override {
    if (p == TClipProp::Name) return FName;
    if (p == TClipProp::Target) {
      std::string path;
      for (TFakeClip* c = this; c && c->FParent; c = c->FParent) path = "/" + c->FName + path;
      return path.empty() ? "/" : path;
    }
    if (p == TClipProp::Quality) return "HIGH";
    return "";
  }
  void SetText(TClipProp p, std::string_view v) override {
    if (p == TClipProp::Name) FName = v;
    Log("settext " + std::to_string(static_cast<int>(p)) + " " + std::string(v));
  }
  IScriptClip* Parent() override { return FParent; }
  int Level() override { return 0; }
  IScriptClip* Child(std::string_view name, bool caseSensitive) override {
    for (auto& c : FChildren) {
      if (c->FName.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i)
        same = caseSensitive ? c->FName[i] == name[i] : std::tolower(c->FName[i]) == std::tolower(name[i]);
      if (same) return c.get();
    }
    return nullptr;
  }
  size_t ChildCount() override { return FChildren.size(); }
  IScriptClip* ChildAt(size_t i) override { return FChildren[i].get(); }
  void Play() override { Log("play"); }
  void Stop() override { Log("stop"); }
  void GotoFrame(uint32_t frame, bool play) override {
    Log("goto " + std::to_string(frame) + (play ? " play" : " stop"));
  }
  bool GotoLabel(std::string_view label, bool play) override {
    Log("label " + std::string(label) + (play ? " play" : " stop"));
    return true;
  }
  void NextFrame() override { Log("next"); }
  void PrevFrame() override { Log("prev"); }
  void CallFrame(std::string_view frame) override { Log("call " + std::string(frame)); }
  IScriptClip* Duplicate(std::string_view name, int depth) override {
    Log("duplicate " + std::string(name) + " " + std::to_string(depth));
    return FParent ? &FParent->Add(std::string(name)) : nullptr;
  }
  void Remove() override { Log("remove"); }
  IScriptClip* CreateEmpty(std::string_view name, int depth) override { return &Add(std::string(name)); }
  IScriptClip* Attach(std::string_view id, std::string_view name, int depth) override { return &Add(std::string(name)); }
  int Depth() override { return 0; }
  void SwapDepths(int) override {}
  bool HitTestPoint(double, double, bool) override { return false; }
  bool HitTestClip(IScriptClip&) override { return false; }
  void LocalToGlobal(double& x, double& y) override { x += FNumbers[0]; y += FNumbers[1]; }
  void GlobalToLocal(double& x, double& y) override { x -= FNumbers[0]; y -= FNumbers[1]; }
  TClipColor GetColor() override { return FColor; }
  void SetColor(const TClipColor& c) override {
    FColor = c;
    Log("color");
  }
  void SetFilters(const std::vector<TClipFilter>& f) override {
    FFilters = f;
    Log("filters");
  }
  int BlendMode() override { return FBlendMode; }
  void SetBlendMode(int mode) override { FBlendMode = mode; }

  std::string FName;
  TFakeClip* FParent;
  std::vector<std::unique_ptr<TFakeClip>> FChildren;
  std::vector<TDrawCall> FDraws;  // what the drawing API handed over, in order
  double FNumbers[static_cast<int>(TClipProp::Count)] = {};
  TClipColor FColor;
  std::vector<TClipFilter> FFilters;
  int FBlendMode = 0;

private:
  void Log(const std::string& what) { FLog->push_back(GetText(TClipProp::Target) + " " + what); }
  std::vector<std::string>* FLog;
};

class TFakeStage : public IScriptStage {
public:
  TFakeStage() : FRoot("", nullptr, &FCalls) {}
  IScriptClip* Level(int n) override { return n == 0 ? &FRoot : nullptr; }
  void Trace(std::string_view line) override { FTraces.emplace_back(line); }
  void Diagnostic(std::string_view text) override { FDiagnostics.emplace_back(text); }
  void FSCommand(std::string_view command, std::string_view args) override {
    FCalls.push_back("fscommand " + std::string(command) + " " + std::string(args));
  }
  void GetURL(std::string_view url, std::string_view target, TUrlKind kind, TUrlMethod method) override {
    FCalls.push_back("geturl " + std::string(url) + " " + std::string(target) + " " +
                     std::to_string(static_cast<int>(kind)) + " " + std::to_string(static_cast<int>(method)));
  }
  double TimeMs() override { return FTime; }
  void ToggleQuality() override { FCalls.push_back("togglequality"); }
  void StopSounds() override { FCalls.push_back("stopsounds"); }
  void StartDrag(IScriptClip&, bool lock, const double* rect) override {
    FCalls.push_back(std::string("startdrag") + (lock ? " lock" : "") + (rect ? " rect" : ""));
  }
  void StopDrag() override { FCalls.push_back("stopdrag"); }
  bool IsKeyDown(int code) override { return code == 37; }
  int LastKeyCode() override { return 37; }
  int LastKeyAscii() override { return 0; }
  void ShowMouse(bool) override {}
  double StageWidth() override { return 550; }
  double StageHeight() override { return 400; }
  bool ExternalAvailable() override { return true; }
  std::string CallExternal(std::string_view xml) override {
    FCalls.push_back("external " + std::string(xml));
    return FExternalReply;
  }
  // One library bitmap, exported as FLibraryName.
  bool LibraryBitmap(std::string_view linkage, int& w, int& h, std::vector<uint32_t>& pixels) override {
    if (linkage != FLibraryName) return false;
    w = FLibraryWidth;
    h = FLibraryWidth ? int(FLibraryPixels.size()) / FLibraryWidth : 0;
    pixels = FLibraryPixels;
    return true;
  }
  std::string FLibraryName = "pic";
  int FLibraryWidth = 2;
  std::vector<uint32_t> FLibraryPixels{0xFF102030, 0x80402010, 0x00000000, 0xFFFFFFFF};

  TFakeClip FRoot;
  double FTime = 0;
  std::string FExternalReply = "<string>ok</string>";
  std::vector<std::string> FTraces;
  std::vector<std::string> FDiagnostics;
  std::vector<std::string> FCalls;
};

// A stage, an engine and a way to run assembled text on _level0.
struct TRig {
  TFakeStage FStage;
  TScriptEngine FEngine{FStage};

  std::vector<std::string> Run(const std::string& text, int version = 8, IScriptClip* clip = nullptr) {
    auto bytes = Assemble(text, version);
    auto block = FEngine.Compile(bytes.data(), bytes.size(), version);
    FStage.FTraces.clear();
    FEngine.RunActions(clip ? *clip : FStage.FRoot, *block);
    return FStage.FTraces;
  }
  // One trace line of the value an expression's actions leave on the stack.
  std::string Eval(const std::string& text, int version = 8) {
    auto out = Run(text + "\ntrace\n", version);
    return out.empty() ? "<nothing>" : out.back();
  }
};

}  // namespace scripttest
