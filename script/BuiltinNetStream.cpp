// NetConnection, NetStream and Video: video played from a URL with no server
// (NetConnection.connect(null)), shown in a placed Video object. The host plays the
// streams (IScriptStage::NewNetStream); their status reaches onStatus once a frame, as
// the player reports it after the call that caused it. A connection reports at once.
#include "script/BuiltinNetStream.h"

#include "script/BuiltinSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace script {

namespace {

// Gives scripts the NetConnection, NetStream and Video classes as native functions that find their
// state through the this value. Connection functions call onStatus themselves, while stream
// functions pass the work to the host's stream and put the NetStream on a live list kept in one
// rooted state object. CollectMediaCalls then updates the listed streams, turns their events into
// script values, and drops streams that have gone idle. Video functions reach the placed video
// through its clip, and attachVideo hands it the host stream. InstallNetStreamBuiltins has to run
// before VideoPrototype has anything to answer.
class TNetConnection final : public TObject {
public:
  explicit TNetConnection(TObject* proto) : TObject(TObjClass::Object, proto) {}
  bool FConnected = false;  // connect(null)
  bool FRemoting = false;   // connect("http...") to a gateway no call reaches
  TValue FUri;
  // The URI may be a string or object that nothing else refers to, so it has to be marked here to
  // survive a collection.
  void Trace(TMarker& m) override {
    TObject::Trace(m);
    m.Mark(FUri);
  }
};

class TNetStream final : public TObject {
public:
  explicit TNetStream(TObject* proto) : TObject(TObjClass::Object, proto) {}
  std::shared_ptr<movie::IMovieNetStream> FStream;
  // Marked in Trace, so the object passed to the constructor lives at least as long as the stream
  // built on it.
  TObject* FConnection = nullptr;
  std::vector<movie::TNetStreamEvent> FPending;  // what the stream could not say itself
  // Version of the code that constructed the stream. Events are collected outside any script call,
  // so there is no caller to take a version from and this one is used.
  int FVersion = 7;
  void Trace(TMarker& m) override {
    TObject::Trace(m);
    m.Mark(FConnection);
  }
};

// Streams that play (or have news) stay reachable, as the player keeps a playing
// stream going whether or not a script still holds it.
class TMediaState final : public TObject {
public:
  TMediaState() : TObject(TObjClass::Object, nullptr) {}
  // Raw pointers are enough because Trace marks each entry. KeepLive sees to it that a stream is
  // listed once.
  std::vector<TNetStream*> FLive;
  // Null until InstallNetStreamBuiltins stores the prototype.
  TObject* FVideoProto = nullptr;
  void Trace(TMarker& m) override {
    TObject::Trace(m);
    for (TNetStream* s : FLive) m.Mark(s);
    m.Mark(FVideoProto);
  }
};

// Finds the state by its type among the VM's host roots and makes it on first use, so callers need
// no set order and later calls for the same VM get the same object.
TMediaState& MediaState(TVm& vm) {
  for (auto& v : vm.FHostRoots)
    if (auto* s = dynamic_cast<TMediaState*>(v.AsObject())) return *s;
  TMediaState* s = vm.FHeap.New<TMediaState>();
  // This root keeps the state alive, and through its Trace the live streams as well.
  vm.FHostRoots.push_back(TValue(static_cast<TObject*>(s)));
  return *s;
}

// Without the search, play followed by seek in one frame would list the stream twice, and
// CollectMediaCalls would update it twice.
void KeepLive(TVm& vm, TNetStream* s) {
  auto& live = MediaState(vm).FLive;
  if (std::find(live.begin(), live.end(), s) == live.end()) live.push_back(s);
}

TValue Text(TVm& vm, std::string_view utf8) { return TValue(vm.NewStr(Utf8ToUtf16(utf8))); }

// The result is not rooted here. A caller that goes on to run script must pin it first, as
// ConnectionStatus does.
TObject* InfoObject(TVm& vm, std::string_view code, std::string_view level, int version) {
  TObject* info = vm.NewObject();
  vm.SetMember(info, vm.Str("code"), Text(vm, code), version);
  vm.SetMember(info, vm.Str("level"), Text(vm, level), version);
  return info;
}

// Copies a host value tree into new script values, calling itself for the members of arrays and
// objects.
TValue FromStream(TVm& vm, const movie::TStreamValue& v, int version) {
  using T = movie::TStreamValue::TType;
  switch (v.type) {
    case T::Undefined: return TValue();
    case T::Null: return TValue::Null();
    case T::Boolean: return TValue(v.boolean);
    case T::Number: return TValue(v.number);
    case T::String: return Text(vm, v.text);
    case T::Array: {
      TArray* a = vm.NewArray();
      // Only the second half of a member is used: elements take their index from the order of
      // arrival, so members keyed 0 and 5 end up at 0 and 1.
      for (const auto& m : v.members) a->FElems.push_back(FromStream(vm, m.second, version));
      return TValue(static_cast<TObject*>(a));
    }
    case T::Object: {
      TObject* o = vm.NewObject();
      for (const auto& m : v.members)
        vm.SetMember(o, vm.FHeap.Intern(std::u16string_view(Utf8ToUtf16(m.first))), FromStream(vm, m.second, version),
                     version);
      return TValue(o);
    }
  }
  // The cases above all return, so this only catches a type that has no case, which then reads as
  // undefined.
  return TValue();
}

// ---------------------------------------------------------------- NetConnection

TNetConnection* ThisConnection(TCallInfo& c) { return dynamic_cast<TNetConnection*>(c.ThisObject()); }

// Runs the handler inside the native call that changed the state. The handler may itself call
// connect or close, so callers bring the connection's flags up to date before they come here.
void ConnectionStatus(TCallInfo& c, const char* code, const char* level = "status") {
  TValue info(InfoObject(c.FVm, code, level, c.FVersion));
  // Only this local holds the info object, and the handler may allocate and so start a collection,
  // hence the pin around the call.
  TPinScope pins(c.FVm);
  pins.Pin(info);
  c.FVm.CallMethod(c.FThis, c.FVm.Str("onStatus"), &info, 1, c.FVersion);
}

// The object made by new is of the general type, so a TNetConnection with the same prototype takes
// its place, gets the properties already set, and is returned. Called without new it answers
// undefined.
TValue ConnectionCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.FConstruct ? c.ThisObject() : nullptr;
  if (!self) return TValue();
  TNetConnection* nc = vm.FHeap.New<TNetConnection>(self->FProto);
  for (auto& p : self->FProps) nc->AddProp(p.FName, p.FValue, p.FFlags);
  return TValue(static_cast<TObject*>(nc));
}

bool IsHttp(std::string url) {
  // The copy is lowered in place, so a scheme written HTTP: matches too. tolower is undefined for
  // negative values, so bytes above 127 must go in as unsigned char.
  std::transform(url.begin(), url.end(), url.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return url.starts_with("http:") || url.starts_with("https:");
}

// Ends the old connection, stores the URI, then takes one of three ways: null or undefined
// succeeds with a status, an http or https URL is accepted without one, and any other URL fails
// with an error status. The answer is false only for a failure or a wrong this.
TValue Connect(TCallInfo& c) {
  TNetConnection* nc = ThisConnection(c);
  if (!nc) return TValue(false);
  const bool was = nc->FConnected;
  // Cleared before the Closed status goes out, so a handler that reads isConnected gets false. An
  // earlier gateway connection ends here without a status, since was covers FConnected alone.
  nc->FConnected = nc->FRemoting = false;
  if (was) ConnectionStatus(c, "NetConnection.Connect.Closed");
  const TValue url = c.Arg(0);
  // Undefined is stored as null: uri reads undefined before the first connect and null after
  // connect().
  nc->FUri = url.IsNullish() ? TValue::Null() : url;
  if (url.IsNullish()) {
    nc->FConnected = true;
    ConnectionStatus(c, "NetConnection.Connect.Success");
    return TValue(true);
  }
  if (IsHttp(c.FVm.ToUtf8(url, c.FVersion))) {
    nc->FRemoting = true;  // calls would go to the gateway; none is made
    return TValue(true);
  }
  // A media server: there is none to reach.
  ConnectionStatus(c, "NetConnection.Connect.Failed", "error");
  // Both flags are still down from the top, so only uri shows that an attempt was made.
  return TValue(false);
}

// After connect(null) the handler is called once, with the Closed info; after a gateway connect it
// is called twice, the second time without an argument. Closing again calls nothing.
TValue Close(TCallInfo& c) {
  TNetConnection* nc = ThisConnection(c);
  if (!nc) return TValue();
  // Copies, because a handler run below may connect again and change the flags, while both tests
  // must go by the state on entry.
  const bool connected = nc->FConnected, remoting = nc->FRemoting;
  nc->FConnected = nc->FRemoting = false;
  if (connected || remoting) ConnectionStatus(c, "NetConnection.Connect.Closed");
  // A gateway connection also ends its pending exchange, which brings no info object.
  if (remoting) c.FVm.CallMethod(c.FThis, c.FVm.Str("onStatus"), nullptr, 0, c.FVersion);
  return TValue();
}

// A gateway connection reads false, since Connect sets only FRemoting for it.
TValue IsConnected(TCallInfo& c) {
  TNetConnection* nc = ThisConnection(c);
  return TValue(nc && nc->FConnected);
}

TValue Uri(TCallInfo& c) {
  TNetConnection* nc = ThisConnection(c);
  return nc ? nc->FUri : TValue();
}

// ---------------------------------------------------------------- NetStream

TNetStream* ThisStream(TCallInfo& c) { return dynamic_cast<TNetStream*>(c.ThisObject()); }

// Swaps the object made by new for a TNetStream in the way ConnectionCtor does.
TValue StreamCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.FConstruct ? c.ThisObject() : nullptr;
  if (!self) return TValue();
  TNetStream* ns = vm.FHeap.New<TNetStream>(self->FProto);
  for (auto& p : self->FProps) ns->AddProp(p.FName, p.FValue, p.FFlags);
  ns->FConnection = c.Arg(0).AsObject();
  ns->FVersion = c.FVersion;
  // A null stream is allowed: the functions below test for it, and Play then reports the failure
  // itself.
  ns->FStream = vm.FStage.NewNetStream();
  return TValue(static_cast<TObject*>(ns));
}

// Nothing is reported during the call; listing the stream is what lets the next CollectMediaCalls
// pick up its events.
TValue Play(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  if (!ns) return TValue();
  const std::string url = c.FVm.ToUtf8(c.Arg(0), c.FVersion);
  if (ns->FStream) {
    ns->FStream->Play(url);
  } else {
    // With no host stream to raise the event, it is queued by hand and goes out at the next
    // collection like any other.
    movie::TNetStreamEvent e;
    e.code = "NetStream.Play.StreamNotFound";
    e.level = "error";
    ns->FPending.push_back(std::move(e));
  }
  // Needed after a failure too, because FPending is read only for streams on the live list.
  KeepLive(c.FVm, ns);
  return TValue();
}

// pause(true) pauses, pause(false) resumes, and pause() or pause(undefined) turns the present
// state around.
TValue Pause(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  if (!ns || !ns->FStream) return TValue();
  // No argument toggles.
  const bool paused = c.FArgc > 0 && !c.Arg(0).IsUndefined() ? c.FVm.ToBool(c.Arg(0), c.FVersion)
                                                              : !ns->FStream->Paused();
  ns->FStream->Pause(paused);
  // An idle stream may have left the live list, so it is put back for its next events to be
  // collected.
  KeepLive(c.FVm, ns);
  return TValue();
}

TValue Seek(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  if (!ns || !ns->FStream) return TValue();
  ns->FStream->Seek(c.FVm.ToNum(c.Arg(0), c.FVersion));
  KeepLive(c.FVm, ns);
  return TValue();
}

// Leaves the live list alone; CollectMediaCalls removes the stream once it is inactive and has
// nothing queued.
TValue StreamClose(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  if (ns && ns->FStream) ns->FStream->Close();
  return TValue();
}

TValue SetBufferTime(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  if (ns && ns->FStream) ns->FStream->SetBufferTime(c.FVm.ToNum(c.Arg(0), c.FVersion));
  return TValue();
}

// Each value is stored as the magic of a getter, which is how the one StreamField function knows
// which property was read.
enum TStreamField { kTime, kBufferTime, kBufferLength, kBytesLoaded, kBytesTotal, kCurrentFps, kLiveDelay };

TValue StreamField(TCallInfo& c) {
  TNetStream* ns = ThisStream(c);
  const movie::IMovieNetStream* s = ns ? ns->FStream.get() : nullptr;
  switch (c.FCallee->FMagic) {
    case kTime: return TValue(s ? s->Time() : 0.0);
    case kBufferTime: return TValue(s ? s->BufferTime() : 0.1);
    case kBufferLength: return TValue(s ? s->BufferLength() : 0.0);
    case kBytesLoaded: return TValue(s ? double(s->BytesLoaded()) : 0.0);
    case kBytesTotal: return TValue(s ? double(s->BytesTotal()) : 0.0);
    case kCurrentFps: return TValue(s ? s->CurrentFps() : 0.0);
    // liveDelay has no case of its own and reads 0 with or without a stream.
    default: return TValue(0.0);
  }
}

// ---------------------------------------------------------------- Video

IScriptVideo* ThisVideo(TCallInfo& c) {
  // A Video is found through the clip behind this, not by the C++ type of the object. With no
  // clip, or a clip without a video, the result is null and the callers do nothing.
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  return clip ? clip->Video() : nullptr;
}

// An argument that is no NetStream, such as null, attaches a null stream and so takes the present
// one away.
TValue AttachVideo(TCallInfo& c) {
  IScriptVideo* v = ThisVideo(c);
  if (!v) return TValue();
  TNetStream* ns = dynamic_cast<TNetStream*>(c.Arg(0).AsObject());
  v->Attach(ns ? ns->FStream : nullptr);
  return TValue();
}

TValue ClearVideo(TCallInfo& c) {
  if (IScriptVideo* v = ThisVideo(c)) v->Clear();
  return TValue();
}

enum TVideoField { kWidth, kHeight, kSmoothing, kDeblocking };

TValue GetVideoField(TCallInfo& c) {
  IScriptVideo* v = ThisVideo(c);
  if (!v) return TValue();
  switch (c.FCallee->FMagic) {
    case kWidth: return TValue(v->VideoWidth());
    case kHeight: return TValue(v->VideoHeight());
    case kSmoothing: return TValue(v->Smoothing());
    default: return TValue(v->Deblocking());
  }
}

// Only smoothing and deblocking are installed with this setter, so there is no branch for width
// and height.
TValue SetVideoField(TCallInfo& c) {
  IScriptVideo* v = ThisVideo(c);
  if (!v) return TValue();
  if (c.FCallee->FMagic == kSmoothing) v->SetSmoothing(c.FVm.ToBool(c.Arg(0), c.FVersion));
  else if (c.FCallee->FMagic == kDeblocking) v->SetDeblocking(ToInt32(c.FVm.ToNum(c.Arg(0), c.FVersion)));
  return TValue();
}

// Serves methods that may be called but have no effect here, and the Video constructor, as a Video
// object has no state of its own to set up.
TValue Nothing(TCallInfo&) { return TValue(); }

// Adds a property whose value comes from native code. Getter and setter get the same magic, so
// both can switch on one enum; a null setter means there is no native store.
void Field(TVm& vm, TObject* on, const char* name, TNativeFn getter, int magic, TNativeFn setter = nullptr) {
  TProp& p = on->AddProp(vm.Str(name), TValue(), pfDontEnum | pfDontDelete);
  p.FGetter = vm.NewNative(getter, magic);
  p.FSetter = setter ? vm.NewNative(setter, magic) : nullptr;
}

}  // namespace

void InstallNetStreamBuiltins(TVm& vm) {
  // Methods are hidden from enumeration and from code below SWF 6; the properties added by Field
  // carry no version limit.
  const uint16_t f = pfDontEnum | pfOnlySwf6Up;
  TObject* cp = vm.NewObject();
  MakeClass(vm, "NetConnection", ConnectionCtor, cp);
  vm.DefineNative(cp, "connect", Connect, 0, f);
  vm.DefineNative(cp, "close", Close, 0, f);
  vm.DefineNative(cp, "call", Nothing, 0, f);
  vm.DefineNative(cp, "addHeader", Nothing, 0, f);
  Field(vm, cp, "isConnected", IsConnected, 0);
  Field(vm, cp, "uri", Uri, 0);

  TObject* sp = vm.NewObject();
  MakeClass(vm, "NetStream", StreamCtor, sp);
  vm.DefineNative(sp, "play", Play, 0, f);
  vm.DefineNative(sp, "pause", Pause, 0, f);
  vm.DefineNative(sp, "seek", Seek, 0, f);
  vm.DefineNative(sp, "close", StreamClose, 0, f);
  vm.DefineNative(sp, "setBufferTime", SetBufferTime, 0, f);
  for (const char* name : {"attachAudio", "attachVideo", "publish", "send", "receiveAudio", "receiveVideo"})
    vm.DefineNative(sp, name, Nothing, 0, f);
  Field(vm, sp, "time", StreamField, kTime);
  Field(vm, sp, "bufferTime", StreamField, kBufferTime);
  Field(vm, sp, "bufferLength", StreamField, kBufferLength);
  Field(vm, sp, "bytesLoaded", StreamField, kBytesLoaded);
  Field(vm, sp, "bytesTotal", StreamField, kBytesTotal);
  Field(vm, sp, "currentFps", StreamField, kCurrentFps);
  Field(vm, sp, "liveDelay", StreamField, kLiveDelay);

  TObject* vp = vm.NewObject();
  MakeClass(vm, "Video", Nothing, vp);
  vm.DefineNative(vp, "attachVideo", AttachVideo, 0, f);
  vm.DefineNative(vp, "clear", ClearVideo, 0, f);
  Field(vm, vp, "width", GetVideoField, kWidth);
  Field(vm, vp, "height", GetVideoField, kHeight);
  Field(vm, vp, "smoothing", GetVideoField, kSmoothing, SetVideoField);
  Field(vm, vp, "deblocking", GetVideoField, kDeblocking, SetVideoField);
  // Held in the rooted state, so placed videos still find it after a script has replaced the
  // global Video.
  MediaState(vm).FVideoProto = vp;
}

TObject* VideoPrototype(TVm& vm) { return MediaState(vm).FVideoProto; }

// Only appends calls to out and runs no handler. Streams come in the order they were listed, and
// within one stream the queued events come before those of the host stream.
void CollectMediaCalls(TVm& vm, std::vector<TMediaCall>& out) {
  TMediaState& st = MediaState(vm);
  if (st.FLive.empty()) return;
  const double now = vm.FStage.TimeMs();
  TStr* onStatus = vm.Str("onStatus");
  TStr* onMetaData = vm.Str("onMetaData");
  // Looping over a copy means a change to FLive cannot invalidate the iteration, while FLive
  // itself goes on marking the streams.
  const std::vector<TNetStream*> live = st.FLive;
  for (TNetStream* s : live) {
    // Emptying the queue as it is read makes each event go out once and lets the stream pass the
    // idle test at the end.
    std::vector<movie::TNetStreamEvent> events = std::exchange(s->FPending, {});
    if (s->FStream) {
      // Must come before TakeEvents, so that events raised by this update go out in the same
      // frame.
      s->FStream->Update(now);
      for (auto& e : s->FStream->TakeEvents()) events.push_back(std::move(e));
    }
    for (const auto& e : events) {
      if (e.kind == movie::TNetStreamEvent::TKind::MetaData)
        out.push_back({TValue(static_cast<TObject*>(s)), onMetaData, FromStream(vm, e.data, s->FVersion), s->FVersion});
      else
        out.push_back({TValue(static_cast<TObject*>(s)), onStatus, TValue(InfoObject(vm, e.code, e.level, s->FVersion)),
                       s->FVersion});
    }
  }
  // Runs after the queues are emptied. A stream whose play failed for want of a host stream is
  // listed by Play, has its StreamNotFound collected in the next pass, and is dropped at the end
  // of that pass.
  std::erase_if(st.FLive, [](TNetStream* s) { return s->FPending.empty() && (!s->FStream || !s->FStream->Active()); });
}

}  // namespace script
