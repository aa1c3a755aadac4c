#pragma once

// Areas of the simulated PC that no feature uses yet; they grow with the features.
