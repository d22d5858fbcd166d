#pragma once
// Bodies of the remote methods, one source file per group.
namespace velmor::server {

class Call;

// methods_agent.cpp
void GetClaveAgente(Call& call);
void GetUMV(Call& call);

}  // namespace velmor::server
