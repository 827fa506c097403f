// core/standins/stub_collision.cpp — what the collisions read of the damage
// model and the menus before they are built: the race's damage setting
// (declared with the damage records; damage on until the menus set it).
#include <cstdint>

extern uint8_t g_ucDamageSetting;
uint8_t g_ucDamageSetting = 1;
