#pragma once
// Bodies of the upload methods and their verifications.
namespace velmor::server {

class Call;

// methods_uploads_orders.cpp
void InsertaPedidos(Call& call);
void VerificaPedido(Call& call);
// methods_uploads_collections.cpp
void InsertaCobros(Call& call);
void VerificarCR(Call& call);
// methods_uploads_deposits.cpp
void InsertaDepositos(Call& call);
void VerificarDep(Call& call);
// methods_uploads_visits.cpp
void Visitas(Call& call);
// methods_uploads_customers.cpp
void InsertaClientes(Call& call);
void InsertaDirsClientes(Call& call);

}  // namespace velmor::server
