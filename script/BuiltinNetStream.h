// NetConnection, NetStream and Video (BuiltinNetStream.cpp): what the engine needs of
// them once per frame, and the prototype placed videos' script objects take.
#pragma once

#include "script/Vm.h"

#include <vector>

namespace script {

// A status or metadata handler to call on a stream or connection object.
struct TMediaCall {
  TValue FTarget;
  TStr* FHandler;
  TValue FArg;
  int FVersion;
};

// Brings every playing stream to the movie's clock and answers the handlers to call,
// in order (the caller roots and runs them).
void CollectMediaCalls(TVm& vm, std::vector<TMediaCall>& out);
// Video.prototype as installed (script objects of placed videos start from it).
TObject* VideoPrototype(TVm& vm);

}  // namespace script
