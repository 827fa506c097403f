// tests/netlib/netmachine/transportchoice.h — the game's own transports for
// the test machine: opening the chosen one, commands of its own, and a short
// rest between pumps so several machines share the processor.
#pragma once
#include <functional>
#include <string>

// Empty when the transport is open, else what failed.
std::string fn_szOpenTransport(const std::string& szName, const std::string& szPort, const std::string& szMaster);
void fn_vCloseTransport();
void fn_vTransportIdle();
// True when the command belonged to the transport.
bool fn_bTransportCommand(const std::string& szCommand, const std::function<void(const std::string&)>& fnSay);
