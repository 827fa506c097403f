// world/world_internal.h — each file's share of the world's init and
// close; not part of the world's interface.
#pragma once

// No adapter choice or engine caps, the default screen, range and indices.
void fn_vClearRenderChoice();
// The default detail level, no custom visual options.
void fn_vClearGraphicsOptions();
// No sectors: the array belongs to the race's memory block.
void fn_vClearSectors();
// No light colours or vertex colours, no pyramid, no model instances.
void fn_vClearObjectDisplay();
// Adaptive range off, no flying-parts source.
void fn_vClearSectorDrawing();
// The viewport pool empty, its records zeroed, no current viewport.
void fn_vClearViewports();
// No ambience records, none current, no transition, fog off.
void fn_vClearAmbience();
// Not inside the mirror view's frame.
void fn_vClearScene();
// No saved animated-sector state, no carried-car source.
void fn_vClearSectorAnims();
// No animation tables, no timed-event runner or race view.
void fn_vClearAnimatedObjects();
// No faces or sprites of the layers above to bind.
void fn_vClearAnimatedTextureSources();
// No skids (each one freed), skid marks off.
void fn_vClearSkids();
// The four particle systems freed, no templates, no weather source, no
// script emitters.
void fn_vClearParticleSystems();
// The halo queue empty, no car sources, the halo arrays the world made
// freed, no marker points.
void fn_vClearHalos();
