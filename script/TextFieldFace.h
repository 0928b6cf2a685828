// The text face of a text field on the movie engine's stage: TextField's properties and
// methods over movie::TTextField, in the pixels and colours scripts use.
#pragma once

#include "movie/DisplayList.h"
#include "movie/MovieScriptEngine.h"
#include "movie/TextField.h"
#include "script/ScriptText.h"

#include <functional>
#include <memory>

namespace script {

// `field` finds the field on every call (null once it left the stage).
// `holder` is the timeline the field's variable is relative to; `scripts` reads and
// writes that variable.
std::unique_ptr<IScriptText> MakeTextFieldFace(std::function<movie::TTextField*()> field,
                                               std::function<movie::TTimelineInstance*()> holder,
                                               movie::IMovieScriptEngine& scripts);

// Formats between the runtime's twips and a script's pixels.
TScriptTextFormat ToScriptFormat(const movie::TTextFormatChange& f);
movie::TTextFormatChange FromScriptFormat(const TScriptTextFormat& f);

}  // namespace script
