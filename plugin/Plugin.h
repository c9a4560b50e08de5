#pragma once

// The instrument's classes in one include.
#include "Letters.h"
#include "LetterButton.h"
#include "LexiphonEditor.h"
#include "LexiphonProcessor.h"
#include "OneShotVoice.h"
