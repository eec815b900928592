#pragma once

// Kept for the includes of this folder; the camera lives with the other test peers.
#include "Support/TestCamera.h"
