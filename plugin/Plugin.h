#pragma once

// The instrument's classes in one include.
#include "LetterButton.h"
#include "Letters.h"
#include "LexiphonEditor.h"
#include "LexiphonProcessor.h"
#include "OneShotVoice.h"
