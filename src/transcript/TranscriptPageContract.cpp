#include "transcript/TranscriptPageContract.h"
