/*
 * Describes the block-road catalogue steps and plugs them, with the incremental ones, into a
 * driver. Each step is data plus closures: the driver asks enabled with the run's switches,
 * settings and agent answer, then calls run with a StepContext, and builds its messages from the
 * label and sentences. Member catalogues share walk_block_road and the discount policies share
 * DescargarDsctosClientes; the closures carry what tells them apart. The vector order is the order
 * in which the driver takes them.
 */
#include "client/sync/catalogue_roads.h"

#include "client/sync/block_road.h"
#include "client/sync/incremental.h"

namespace velmor::sync {
namespace {

using Enabled =
    std::function<bool(const StepSwitches&, const client::ProgramValues&, const AgentAnswer&)>;

// Calls make once, while the step is built, and keeps the resulting member inside run, so a later
// run does not build it again.
CatalogueStep road_step(std::function<BlockMember()> make, std::string label, std::string reset,
                        Enabled enabled) {
    BlockMember m = make();
    CatalogueStep step;
    step.code = m.code;
    step.summary_label = std::move(label);
    step.failure_sentence = m.largest_sentence;
    step.reset_sentence = std::move(reset);
    step.enabled = std::move(enabled);
    // Must stay after the lines that read m: the capture moves it, and a code or sentence copied
    // afterwards could come out empty.
    step.run = [m = std::move(m)](StepContext& cx) { return walk_block_road(cx, m); };
    return step;
}

// tipo selects the policy inside the shared download and is captured by copy, because the closure
// outlives this call. Discounts have no switch of their own: they follow clientes.
CatalogueStep policy_step(std::string tipo, std::string code, std::string label,
                          std::string sentence, const std::string& kind) {
    CatalogueStep step;
    step.code = std::move(code);
    step.summary_label = std::move(label);
    step.failure_sentence = std::move(sentence);
    step.reset_sentence =
        "Ocurrió un error al inicializar último registro sincronizado del catálogo de políticas "
        "de descuento por cliente - " +
        kind + ".";
    step.enabled = [](const StepSwitches& s, const client::ProgramValues&, const AgentAnswer&) {
        return s.clientes;
    };
    step.run = [tipo](StepContext& cx) { return DescargarDsctosClientes(cx, tipo); };
    return step;
}

}  // namespace

std::vector<CatalogueStep> block_steps() {
    const std::string reset =
        "Ocurrió un error al inicializar último registro sincronizado del catálogo de ";
    std::vector<CatalogueStep> steps;
    // Cities need both the switch and a client that may create customers.
    steps.push_back(
        road_step(ciudades_member, "Ciudades: ", reset + "Ciudades.",
                  [](const StepSwitches& s, const client::ProgramValues& v, const AgentAnswer&) {
                      return s.ciudades && v.settings.allows_new_customer();
                  }));
    steps.push_back(road_step(motivos_member, "Motivos de visitas inefectivas:", reset + "Motivos.",
                              [](const StepSwitches& s, const client::ProgramValues&,
                                 const AgentAnswer&) { return s.motivos; }));
    steps.push_back(road_step(formas_cobro_member, "Formas de cobro: ", reset + "Forms de cobro.",
                              [](const StepSwitches& s, const client::ProgramValues&,
                                 const AgentAnswer&) { return s.formas_cobro; }));
    // Depends on the answer of this run's handshake, so an agent without deposits does not
    // download bank accounts on this road.
    steps.push_back(
        road_step(cuentas_bancarias_member, "Cuentas bancarias: ", reset + "cuentas bancarias.",
                  [](const StepSwitches& s, const client::ProgramValues&, const AgentAnswer& a) {
                      return s.cuentas_bancarias && a.deposits_enabled();
                  }));
    steps.push_back(
        road_step(almacenes_member, "Almacenes: ", reset + "almacenes.",
                  [](const StepSwitches& s, const client::ProgramValues& v, const AgentAnswer&) {
                      return s.almacenes && v.settings.synchronises_warehouses();
                  }));
    steps.push_back(road_step(clientes_member, "Clientes: ", reset + "Clientes.",
                              [](const StepSwitches& s, const client::ProgramValues&,
                                 const AgentAnswer&) { return s.clientes; }));
    // Consignees follow the clientes switch too, so a filter cannot load customers without them on
    // this road.
    steps.push_back(road_step(consignatarios_member, "Consignatarios: ", reset + "consignatarios.",
                              [](const StepSwitches& s, const client::ProgramValues&,
                                 const AgentAnswer&) { return s.clientes; }));
    steps.push_back(road_step(articulos_member, "Artículos: ", reset + "Artículos.",
                              [](const StepSwitches& s, const client::ProgramValues&,
                                 const AgentAnswer&) { return s.articulos; }));
    steps.push_back(policy_step(
        "A", "DSCTOS_CLIENTES_ARTS", "Descuentos por cliente - artículo: ",
        "Ocurrió un error al sincronizar descuentos por cliente - artículo.", "artículo"));
    steps.push_back(
        policy_step("L", "DSCTOS_CLIENTES_LIN", "Descuentos por cliente - líneas de articulos: ",
                    "Ocurrió un error al sincronizar descuentos por cliente - líneas de articulos.",
                    "líneas de artículo"));
    steps.push_back(
        policy_step("G", "DSCTOS_CLIENTES_GRU", "Descuentos por cliente - grupo de líneas: ",
                    "Ocurrió un error al sincronizar descuentos por cliente - grupo de líneas.",
                    "grupos de línea"));
    // With no enabled and no summary_label, the driver treats the step as enabled under any filter
    // and adds no line for it to the summary. Being last, it is reached only when no earlier step
    // failed.
    CatalogueStep month;
    month.code = "MES";
    month.failure_sentence = "Ocurrió un error al registrar sincronización mensual.";
    month.reset_sentence = month.failure_sentence;
    month.run = [](StepContext& cx) {
        if (ControlarSincronizacionMes(cx, "I")) {
            return true;
        }
        // The driver prints this below failure_sentence, so an error "x" reads "Error: x" on its
        // own line. An exception bypasses the prefix.
        cx.error = "Error: " + cx.error;
        return false;
    };
    steps.push_back(std::move(month));
    return steps;
}

// Call it before SincronizarTodo: with an empty step list the driver's catalogue loop does nothing
// and still reports success.
void add_catalogue_roads(SyncDriver& driver) {
    for (CatalogueStep& step : incremental_steps()) {
        driver.add_incremental_step(std::move(step));
    }
    for (CatalogueStep& step : block_steps()) {
        driver.add_block_step(std::move(step));
    }
}

}  // namespace velmor::sync
