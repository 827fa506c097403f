// tests/support/machine_dir.h — points the machine folder (the
// Windows directory and the registry) at a temporary folder for one test
// and puts the old setting back afterwards.
#pragma once
#include "env_folder.h"

class MachineDir : public EnvFolder {
public:
    MachineDir() : EnvFolder("DASHMOOR_WINDOWS_DIR", "dmwin") {}
};
