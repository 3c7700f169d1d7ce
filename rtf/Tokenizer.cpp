#include "rtf/Tokenizer.h"

// The tokenizer is inline in its header; this unit only checks that the
// header stands on its own.
