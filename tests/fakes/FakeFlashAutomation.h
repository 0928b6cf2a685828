// The automation faces of the simulated component: the v-table of major version 6
// and later, and the one of versions 4 and 5 (they differ from slot 73 on). Not for tests.
#pragma once

#include "tests/fakes/FakeFlashSupport.h"

namespace fake_flash_detail {

// The first half (slots 7 to 72) is shared by both layouts, so it is written once
// over the interface it ends up in.
template <class TInterface>
struct TFakeFlashAutomationFace : TInterface {
  TFakeFlashComponent* o;
  FAKE_DELEGATE_IUNKNOWN

  // -- getters and setters over the property store --
  template <class T>
  HRESULT GetNumber(const wchar_t* method, const wchar_t* name, T* p) {
    // Cleared before FAKE_ENTER, which logs the call and may return a configured failure from this
    // method. Any later and a failed read would leave the caller's old value in place.
    if (p) *p = 0;
    FAKE_ENTER(L"IShockwaveFlash", method, L"");
    // The null check comes after logging, so a call with a null out pointer still appears in the
    // log.
    if (!p) return E_POINTER;
    *p = static_cast<T>(o->IntProperty(name));
    return S_OK;
  }
  HRESULT GetString(const wchar_t* method, const wchar_t* name, BSTR* p, const std::wstring& args = L"") {
    // A caller may free the BSTR even after a failure, so the pointer has to be null on each
    // failing path.
    if (p) *p = nullptr;
    FAKE_ENTER(L"IShockwaveFlash", method, args);
    if (!p) return E_POINTER;
    // The explicit length keeps embedded null characters. The caller owns the new BSTR and frees
    // it with SysFreeString.
    std::wstring value = o->StringProperty(name);
    *p = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    // An empty value still allocates a valid zero-length BSTR, so null here means that the
    // allocation failed.
    return *p ? S_OK : E_OUTOFMEMORY;
  }
  // Takes the key as a std::wstring because its callers build it with PropKey(); args is only what
  // the log shows.
  HRESULT GetDouble(const wchar_t* method, const std::wstring& name, double* p, const std::wstring& args) {
    if (p) *p = 0;
    FAKE_ENTER(L"IShockwaveFlash", method, args);
    if (!p) return E_POINTER;
    *p = o->NumProperty(name);
    return S_OK;
  }
  HRESULT PutNumber(const wchar_t* method, const wchar_t* name, LONG v) {
    // Must come before the store: a configured failure returns from here, so a refused put changes
    // nothing.
    FAKE_ENTER(L"IShockwaveFlash", method, Num(v));
    // VARIANT_BOOL and INT arguments arrive widened to LONG, so VARIANT_TRUE is stored as -1 and
    // GetNumber() casts it back to the same value.
    o->SetProperty(name, v);
    return S_OK;
  }
  HRESULT PutString(const wchar_t* method, const wchar_t* name, BSTR v) {
    FAKE_ENTER(L"IShockwaveFlash", method, Str(v));
    // Str() turns the BSTR into text of its own, so the store does not depend on the caller's
    // string after the call. A null BSTR reads as empty text.
    o->SetProperty(name, Str(v));
    return S_OK;
  }
  // For methods without a simulated effect: the call is logged and can be made to fail, but this
  // face stores nothing.
  HRESULT Just(const wchar_t* method, const std::wstring& args = L"") {
    FAKE_ENTER(L"IShockwaveFlash", method, args);
    return S_OK;
  }

  // -- IDispatch: the host holds it, a component's own callers would use it --
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    // Zero means that no type information is offered, which agrees with GetTypeInfo() refusing
    // every index.
    if (pctinfo) *pctinfo = 0;
    FAKE_ENTER(L"IDispatch", L"GetTypeInfoCount", L"");
    return pctinfo ? S_OK : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    FAKE_ENTER(L"IDispatch", L"GetTypeInfo", Num(iTInfo));
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override {
    // Only the first name is logged. The checks cover a zero count, a null array and a null first
    // name, which all log as empty text.
    FAKE_ENTER(L"IDispatch", L"GetIDsOfNames", cNames && rgszNames && rgszNames[0] ? rgszNames[0] : L"");
    // The IDispatch contract wants DISPID_UNKNOWN for each name that is not found, so the whole
    // array is filled; a null array skips the loop.
    for (UINT i = 0; rgDispId && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override {
    FAKE_ENTER(L"IDispatch", L"Invoke", Num(dispIdMember));
    // No member can be reached by dispatch id, so callers have to use the v-table methods. The
    // result, exception and argument error outputs are left as they were.
    return DISP_E_MEMBERNOTFOUND;
  }

  // -- slots 7 to 72 --
  HRESULT STDMETHODCALLTYPE get_ReadyState(LONG* p) override { return GetNumber(L"get_ReadyState", L"ReadyState", p); }
  // Slot numbers come from the declaration order in TInterface, not from the order of these
  // overrides, so moving one here does not change its slot. Counting starts at 0 with IUnknown's
  // three methods and IDispatch's four, which makes 7 the first slot here.
  HRESULT STDMETHODCALLTYPE get_TotalFrames(LONG* p) override { return GetNumber(L"get_TotalFrames", L"TotalFrames", p); }
  HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* p) override { return GetNumber(L"get_Playing", L"Playing", p); }
  // Writes the same key as Play(), Stop() and StopPlay(); get_Playing() and IsPlaying() read it.
  HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL v) override { return PutNumber(L"put_Playing", L"Playing", v); }
  HRESULT STDMETHODCALLTYPE get_Quality(INT* p) override { return GetNumber(L"get_Quality", L"Quality", p); }
  HRESULT STDMETHODCALLTYPE put_Quality(INT v) override { return PutNumber(L"put_Quality", L"Quality", v); }
  HRESULT STDMETHODCALLTYPE get_ScaleMode(INT* p) override { return GetNumber(L"get_ScaleMode", L"ScaleMode", p); }
  HRESULT STDMETHODCALLTYPE put_ScaleMode(INT v) override { return PutNumber(L"put_ScaleMode", L"ScaleMode", v); }
  HRESULT STDMETHODCALLTYPE get_AlignMode(INT* p) override { return GetNumber(L"get_AlignMode", L"AlignMode", p); }
  HRESULT STDMETHODCALLTYPE put_AlignMode(INT v) override { return PutNumber(L"put_AlignMode", L"AlignMode", v); }
  HRESULT STDMETHODCALLTYPE get_BackgroundColor(LONG* p) override {
    return GetNumber(L"get_BackgroundColor", L"BackgroundColor", p);
  }
  HRESULT STDMETHODCALLTYPE put_BackgroundColor(LONG v) override {
    return PutNumber(L"put_BackgroundColor", L"BackgroundColor", v);
  }
  HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL* p) override { return GetNumber(L"get_Loop", L"Loop", p); }
  HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL v) override { return PutNumber(L"put_Loop", L"Loop", v); }
  HRESULT STDMETHODCALLTYPE get_Movie(BSTR* p) override { return GetString(L"get_Movie", L"Movie", p); }
  HRESULT STDMETHODCALLTYPE put_Movie(BSTR v) override { return PutString(L"put_Movie", L"Movie", v); }
  HRESULT STDMETHODCALLTYPE get_FrameNum(LONG* p) override { return GetNumber(L"get_FrameNum", L"FrameNum", p); }
  HRESULT STDMETHODCALLTYPE put_FrameNum(LONG v) override { return PutNumber(L"put_FrameNum", L"FrameNum", v); }
  // Logged only. The arguments are joined by commas, so a rectangle of 0, 0, 10, 20 appears as
  // SetZoomRect(0,0,10,20).
  HRESULT STDMETHODCALLTYPE SetZoomRect(LONG left, LONG top, LONG right, LONG bottom) override {
    return Just(L"SetZoomRect", Join({Num(left), Num(top), Num(right), Num(bottom)}));
  }
  HRESULT STDMETHODCALLTYPE Zoom(INT factor) override { return Just(L"Zoom", Num(factor)); }
  HRESULT STDMETHODCALLTYPE Pan(LONG x, LONG y, INT mode) override {
    return Just(L"Pan", Join({Num(x), Num(y), Num(mode)}));
  }
  HRESULT STDMETHODCALLTYPE Play() override {
    FAKE_ENTER(L"IShockwaveFlash", L"Play", L"");
    // The VARIANT_BOOL is cast to LONG so that it is stored as the same type PutNumber() uses for
    // put_Playing().
    o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_TRUE));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    FAKE_ENTER(L"IShockwaveFlash", L"Stop", L"");
    o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_FALSE));
    return S_OK;
  }
  // Back, Forward and Rewind are logged but do not touch FrameNum, so a frame read afterwards is
  // not moved by them.
  HRESULT STDMETHODCALLTYPE Back() override { return Just(L"Back"); }
  HRESULT STDMETHODCALLTYPE Forward() override { return Just(L"Forward"); }
  HRESULT STDMETHODCALLTYPE Rewind() override { return Just(L"Rewind"); }
  // Same effect as Stop() under its own log name, so a test can tell which of the two was called.
  HRESULT STDMETHODCALLTYPE StopPlay() override {
    FAKE_ENTER(L"IShockwaveFlash", L"StopPlay", L"");
    o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_FALSE));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GotoFrame(LONG FrameNum) override {
    FAKE_ENTER(L"IShockwaveFlash", L"GotoFrame", Num(FrameNum));
    // get_FrameNum(), CurrentFrame() and TCurrentFrame() read this key, so each of them sees the
    // frame set here.
    o->SetProperty(L"FrameNum", FrameNum);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CurrentFrame(LONG* FrameNum) override {
    return GetNumber(L"CurrentFrame", L"FrameNum", FrameNum);
  }
  HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* Playing) override {
    return GetNumber(L"IsPlaying", L"Playing", Playing);
  }
  HRESULT STDMETHODCALLTYPE PercentLoaded(LONG* percent) override {
    return GetNumber(L"PercentLoaded", L"PercentLoaded", percent);
  }
  HRESULT STDMETHODCALLTYPE FrameLoaded(LONG FrameNum, VARIANT_BOOL* loaded) override {
    if (loaded) *loaded = VARIANT_FALSE;
    // The frame number goes only to the log; the answer is the one FrameLoaded property, the same
    // for every frame.
    FAKE_ENTER(L"IShockwaveFlash", L"FrameLoaded", Num(FrameNum));
    if (!loaded) return E_POINTER;
    *loaded = static_cast<VARIANT_BOOL>(o->IntProperty(L"FrameLoaded"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FlashVersion(LONG* version) override {
    // The version comes from the configuration, not from the property store. The major number
    // fills the upper 16 bits and the minor the lower: 8 and 24 give 0x80000 | 0x18 = 0x80018. The
    // mask keeps a large minor number from spilling into the major.
    if (version) *version = 0;
    FAKE_ENTER(L"IShockwaveFlash", L"FlashVersion", L"");
    if (!version) return E_POINTER;
    *version = (static_cast<LONG>(o->Config().MajorVersion) << 16) | (o->Config().MinorVersion & 0xFFFF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WMode(BSTR* p) override { return GetString(L"get_WMode", L"WMode", p); }
  HRESULT STDMETHODCALLTYPE put_WMode(BSTR v) override { return PutString(L"put_WMode", L"WMode", v); }
  HRESULT STDMETHODCALLTYPE get_SAlign(BSTR* p) override { return GetString(L"get_SAlign", L"SAlign", p); }
  HRESULT STDMETHODCALLTYPE put_SAlign(BSTR v) override { return PutString(L"put_SAlign", L"SAlign", v); }
  HRESULT STDMETHODCALLTYPE get_Menu(VARIANT_BOOL* p) override { return GetNumber(L"get_Menu", L"Menu", p); }
  HRESULT STDMETHODCALLTYPE put_Menu(VARIANT_BOOL v) override { return PutNumber(L"put_Menu", L"Menu", v); }
  HRESULT STDMETHODCALLTYPE get_Base(BSTR* p) override { return GetString(L"get_Base", L"Base", p); }
  HRESULT STDMETHODCALLTYPE put_Base(BSTR v) override { return PutString(L"put_Base", L"Base", v); }
  HRESULT STDMETHODCALLTYPE get_Scale(BSTR* p) override { return GetString(L"get_Scale", L"Scale", p); }
  HRESULT STDMETHODCALLTYPE put_Scale(BSTR v) override { return PutString(L"put_Scale", L"Scale", v); }
  HRESULT STDMETHODCALLTYPE get_DeviceFont(VARIANT_BOOL* p) override {
    return GetNumber(L"get_DeviceFont", L"DeviceFont", p);
  }
  HRESULT STDMETHODCALLTYPE put_DeviceFont(VARIANT_BOOL v) override {
    return PutNumber(L"put_DeviceFont", L"DeviceFont", v);
  }
  HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL* p) override {
    return GetNumber(L"get_EmbedMovie", L"EmbedMovie", p);
  }
  HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL v) override {
    return PutNumber(L"put_EmbedMovie", L"EmbedMovie", v);
  }
  // Kept as text under its own key, apart from the number that put_BackgroundColor() writes; this
  // face does not convert between the two.
  HRESULT STDMETHODCALLTYPE get_BGColor(BSTR* p) override { return GetString(L"get_BGColor", L"BGColor", p); }
  HRESULT STDMETHODCALLTYPE put_BGColor(BSTR v) override { return PutString(L"put_BGColor", L"BGColor", v); }
  // Quality2 is the text form and has its own key, so a put here does not go to the numeric
  // Quality.
  HRESULT STDMETHODCALLTYPE get_Quality2(BSTR* p) override { return GetString(L"get_Quality2", L"Quality2", p); }
  HRESULT STDMETHODCALLTYPE put_Quality2(BSTR v) override { return PutString(L"put_Quality2", L"Quality2", v); }
  HRESULT STDMETHODCALLTYPE LoadMovie(INT layer, BSTR url) override {
    FAKE_ENTER(L"IShockwaveFlash", L"LoadMovie", Join({Num(layer), Str(url)}));
    // Each layer has its own key and the Movie property is not written: LoadMovie(2, b.swf) stores
    // b.swf under layer:2.
    o->SetProperty(L"layer:" + Num(layer), Str(url));
    return S_OK;
  }
  // Only logged, so it does not change what TCurrentFrame() reports afterwards.
  HRESULT STDMETHODCALLTYPE TGotoFrame(BSTR target, LONG FrameNum) override {
    return Just(L"TGotoFrame", Join({Str(target), Num(FrameNum)}));
  }
  HRESULT STDMETHODCALLTYPE TGotoLabel(BSTR target, BSTR label) override {
    return Just(L"TGotoLabel", Join({Str(target), Str(label)}));
  }
  HRESULT STDMETHODCALLTYPE TCurrentFrame(BSTR target, LONG* FrameNum) override {
    if (FrameNum) *FrameNum = 0;
    // The target is logged but does not select anything: every target reads the component's single
    // FrameNum.
    FAKE_ENTER(L"IShockwaveFlash", L"TCurrentFrame", Str(target));
    if (!FrameNum) return E_POINTER;
    *FrameNum = o->IntProperty(L"FrameNum");
    return S_OK;
  }
  // Reads one CurrentLabel for all targets. TGotoLabel() does not write it, so the value has to be
  // put into the store by other means.
  HRESULT STDMETHODCALLTYPE TCurrentLabel(BSTR target, BSTR* pVal) override {
    return GetString(L"TCurrentLabel", L"CurrentLabel", pVal, Str(target));
  }
  // Unlike Play() and StopPlay(), the two calls with a target leave the Playing property alone.
  HRESULT STDMETHODCALLTYPE TPlay(BSTR target) override { return Just(L"TPlay", Str(target)); }
  HRESULT STDMETHODCALLTYPE TStopPlay(BSTR target) override { return Just(L"TStopPlay", Str(target)); }
  HRESULT STDMETHODCALLTYPE SetVariable(BSTR name, BSTR value) override {
    FAKE_ENTER(L"IShockwaveFlash", L"SetVariable", Join({Str(name), Str(value)}));
    // The var: prefix keeps a movie variable apart from a property of the same name: variable
    // Movie is stored as var:Movie.
    o->SetProperty(L"var:" + Str(name), Str(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVariable(BSTR name, BSTR* pVal) override {
    // The temporary string behind c_str() lives until the end of the full expression, so the
    // pointer stays valid throughout GetString().
    return GetString(L"GetVariable", (L"var:" + Str(name)).c_str(), pVal, Str(name));
  }
  // One key for each target and property number, for example prop:/:2 for target / and property 2.
  // The text and number accessors both use it, so they address the same stored value.
  static std::wstring PropKey(BSTR target, INT property) { return L"prop:" + Str(target) + L":" + Num(property); }
  HRESULT STDMETHODCALLTYPE TSetProperty(BSTR target, INT property, BSTR value) override {
    FAKE_ENTER(L"IShockwaveFlash", L"TSetProperty", Join({Str(target), Num(property), Str(value)}));
    o->SetProperty(PropKey(target, property), Str(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TGetProperty(BSTR target, INT property, BSTR* pVal) override {
    // The key and the log text are built separately: the log shows /,2 where the store uses
    // prop:/:2.
    return GetString(L"TGetProperty", PropKey(target, property).c_str(), pVal,
                     Join({Str(target), Num(property)}));
  }
  HRESULT STDMETHODCALLTYPE TCallFrame(BSTR target, INT FrameNum) override {
    return Just(L"TCallFrame", Join({Str(target), Num(FrameNum)}));
  }
  HRESULT STDMETHODCALLTYPE TCallLabel(BSTR target, BSTR label) override {
    return Just(L"TCallLabel", Join({Str(target), Str(label)}));
  }
  HRESULT STDMETHODCALLTYPE TSetPropertyNum(BSTR target, INT property, double value) override {
    FAKE_ENTER(L"IShockwaveFlash", L"TSetPropertyNum", Join({Str(target), Num(property), Dbl(value)}));
    // Stored as a double, not as text, under the key that TSetProperty() also writes.
    o->SetProperty(PropKey(target, property), value);
    return S_OK;
  }
  // Reads the same key as TGetPropertyAsNumber() of the newer layout; only the slot and the logged
  // name differ.
  HRESULT STDMETHODCALLTYPE TGetPropertyNum(BSTR target, INT property, double* pVal) override {
    return GetDouble(L"TGetPropertyNum", PropKey(target, property), pVal, Join({Str(target), Num(property)}));
  }
};

// Major version 6 and later: slots 73 to 94.
struct TFakeFlashAutomation : TFakeFlashAutomationFace<IShockwaveFlash> {
  // Occupies slot 73, which in the older layout is get_SWRemote(). This one method moves SWRemote
  // one slot up, to 74 and 75.
  HRESULT STDMETHODCALLTYPE TGetPropertyAsNumber(BSTR target, INT property, double* pVal) override {
    return GetDouble(L"TGetPropertyAsNumber", PropKey(target, property), pVal,
                     Join({Str(target), Num(property)}));
  }
  HRESULT STDMETHODCALLTYPE get_SWRemote(BSTR* p) override { return GetString(L"get_SWRemote", L"SWRemote", p); }
  HRESULT STDMETHODCALLTYPE put_SWRemote(BSTR v) override { return PutString(L"put_SWRemote", L"SWRemote", v); }
  HRESULT STDMETHODCALLTYPE get_FlashVars(BSTR* p) override { return GetString(L"get_FlashVars", L"FlashVars", p); }
  HRESULT STDMETHODCALLTYPE put_FlashVars(BSTR v) override { return PutString(L"put_FlashVars", L"FlashVars", v); }
  HRESULT STDMETHODCALLTYPE get_AllowScriptAccess(BSTR* p) override {
    return GetString(L"get_AllowScriptAccess", L"AllowScriptAccess", p);
  }
  HRESULT STDMETHODCALLTYPE put_AllowScriptAccess(BSTR v) override {
    return PutString(L"put_AllowScriptAccess", L"AllowScriptAccess", v);
  }
  HRESULT STDMETHODCALLTYPE get_MovieData(BSTR* p) override { return GetString(L"get_MovieData", L"MovieData", p); }
  HRESULT STDMETHODCALLTYPE put_MovieData(BSTR v) override { return PutString(L"put_MovieData", L"MovieData", v); }
// #n turns the number into text that joins the wide literal before it, so slot 82 logs as
// Unused82. The call returns E_NOTIMPL but leaves a trace, so a call that lands on a wrong slot
// shows up in the log.
#define FAKE_UNUSED_SLOT(n) \
HRESULT STDMETHODCALLTYPE Unused##n() override { FAKE_ENTER(L"IShockwaveFlash", L"Unused" #n, L""); return E_NOTIMPL; }
  // These fillers take up slots 82 to 92, which puts CallFunction at 93 and SetReturnValue at 94.
  FAKE_UNUSED_SLOT(82)
  FAKE_UNUSED_SLOT(83)
  FAKE_UNUSED_SLOT(84)
  FAKE_UNUSED_SLOT(85)
  FAKE_UNUSED_SLOT(86)
  FAKE_UNUSED_SLOT(87)
  FAKE_UNUSED_SLOT(88)
  FAKE_UNUSED_SLOT(89)
  FAKE_UNUSED_SLOT(90)
  FAKE_UNUSED_SLOT(91)
  FAKE_UNUSED_SLOT(92)
#undef FAKE_UNUSED_SLOT
  HRESULT STDMETHODCALLTYPE CallFunction(BSTR request, BSTR* response) override {
    // Cleared before the call can fail, as in GetString(), so the caller never gets a stale
    // pointer to free.
    if (response) *response = nullptr;
    FAKE_ENTER(L"IShockwaveFlash", L"CallFunction", Str(request));
    if (!response) return E_POINTER;
    // Every request gets the same configured answer; the request itself is only logged. The text
    // is read at call time, so a test can change it between calls.
    const std::wstring& text = o->Config().CallFunctionResponse;
    *response = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *response ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE SetReturnValue(BSTR returnValue) override {
    // Logged as SetReturnValue, without a put_ prefix, and kept as ReturnValue so that a test can
    // read back what the host answered.
    return PutString(L"SetReturnValue", L"ReturnValue", returnValue);
  }
};

// Major versions 4 and 5: SWRemote at 73, Stacking at 75.
struct TFakeFlashAutomation5 : TFakeFlashAutomationFace<IShockwaveFlash5> {
  // Same property and log text as in the newer layout, so expected sequences hold for both; only
  // the slot differs.
  HRESULT STDMETHODCALLTYPE get_SWRemote(BSTR* p) override { return GetString(L"get_SWRemote", L"SWRemote", p); }
  HRESULT STDMETHODCALLTYPE put_SWRemote(BSTR v) override { return PutString(L"put_SWRemote", L"SWRemote", v); }
  // Only this layout has Stacking. Its calls are logged under IShockwaveFlash as well, although
  // the interface behind them is IShockwaveFlash5.
  HRESULT STDMETHODCALLTYPE get_Stacking(BSTR* p) override { return GetString(L"get_Stacking", L"Stacking", p); }
  HRESULT STDMETHODCALLTYPE put_Stacking(BSTR v) override { return PutString(L"put_Stacking", L"Stacking", v); }
};

}  // namespace fake_flash_detail
