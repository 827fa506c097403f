// The Glide 3 renderer's insides, linked from tessel_falcon_core rather than
// loaded: the same entry points bound straight to the core's routines, so a
// unit test can also reach its probes and records (glide_internal.h). Fatal
// errors are recorded and return instead of ending the process.
#pragma once
#include "falcon_fixture.h"

#include "glide_2d.h"
#include "glide_device.h"
#include "glide_fog.h"
#include "glide_font.h"
#include "glide_frame.h"
#include "glide_internal.h"
#include "glide_poly.h"
#include "glide_sprite.h"
#include "glide_texture.h"

inline void fn_vBindFalconCore(tdstFalconExports& stExports)
{
#define DM_BIND_CORE(lSlot, name, szDecorated, tdResult, params) stExports.name = &::name;
    DM_RENDERER_EXPORTS(DM_BIND_CORE)
    DM_RENDERER_EXTRA_EXPORTS(DM_BIND_CORE)
#undef DM_BIND_CORE
}

// Makes a FalconTest (or a fixture built on one) run on the linked core.
template <typename Base> class FalconOnCore : public Base {
protected:
    void Load() override
    {
        fn_vSetFalconFatalHandler(&Base::RecordFatal);
        fn_vBindFalconCore(this->m_st);
    }
    void Unload() override
    {
        fn_vSetFalconFatalHandler(nullptr);
        this->m_st = {};
    }
};

using FalconCoreTest = FalconOnCore<FalconTest>;
