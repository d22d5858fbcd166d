#pragma once
// A local database with one customer, four articles and one kit, for the editors' tests and the
// pricing bench.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::client::sales::testing {

// Customer 1 "CLIENTE UNO", price list "Ruta", article discount 10 on article 10.
// Article 10 "MARTILLO" (keys AB12 / ALT-10): lists "General" 100/116/108 and "Ruta" 80/92.8/86.4,
//   promotion 5, volume tiers 10 units 3 % and 20 units 2 %.
// Article 20 "CLAVOS CAJA" (CL20): sale factor 5; "Ruta" 10/11.6 without a substitute-tax price.
// Article 30 "TORNILLO" (TB30): status "B".
// Article 50 "DESARMADOR" (DS50): no price in any list.
// Article 40 "KIT HERRAMIENTA" (KIT40): kit of 2 × article 10 (fixed) and 0.5 × article 20
//   (replaceable, units modifiable); 500/580.
// Folio series "A" with CONSECUTIVO 4 for orders.
inline const std::vector<std::string> kFixture = {
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, NOMBRE_PRECIO, CREDITO_DISPONIBLE, "
    "SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (1, 'CLIENTE UNO', 'Ruta', 100000, 0, 0)",
    "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO, ES_EXCLUSIVO) "
    "VALUES (1, 10, 10, 'N')",
    "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('A', 4, 'P')",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, "
    "CLAVE_ARTICULO_ALTERNA, ESTATUS, UNIDAD_VENTA, NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, "
    "PRECIO_1_IMP2, NOMBRE_PRECIO_2, PRECIO_2, PRECIO_2_IMP, NOMBRE_PRECIO_3, PRECIO_3, "
    "PRECIO_3_IMP, PRECIO_3_IMP2, PRECIO_4, PRECIO_4_IMP, PRECIO_5, PRECIO_5_IMP, "
    "DESCUENTO_PROMO, DSCTO_PRO_ES_EXCLUSIVO, UNIDADES_VOL_1, DESCUENTO_VOL_1, UNIDADES_VOL_2, "
    "DESCUENTO_VOL_2, DSCTO_VOL_ES_EXCLUSIVO, ES_JUEGO, ES_ALMACENABLE) VALUES (10, 'MARTILLO', "
    "'AB12', 'ALT-10', 'A', 'PIEZA', 'General', 100, 116, 108, 'Otra', -1, -1, 'Ruta', 80, "
    "92.8, 86.4, -1, -1, -1, -1, 5, 'N', 10, 3, 20, 2, 'N', 'N', 'S')",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "UNIDAD_VENTA, NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, PRECIO_1_IMP2, NOMBRE_PRECIO_3, "
    "PRECIO_3, PRECIO_3_IMP, PRECIO_3_IMP2, APLICAR_FACTOR_VENTA, FACTOR_VENTA) VALUES (20, "
    "'CLAVOS CAJA', 'CL20', 'A', 'CAJA', 'General', 12, 13.92, 12.96, 'Ruta', 10, 11.6, 0, 'S', "
    "5)",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP) VALUES (30, 'TORNILLO', 'TB30', 'B', 'General', "
    "1, 1.16)",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP) VALUES (50, 'DESARMADOR', 'DS50', 'A', "
    "'General', -1, -1)",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "UNIDAD_VENTA, NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, PRECIO_1_IMP2, NOMBRE_PRECIO_3, "
    "PRECIO_3, PRECIO_3_IMP, PRECIO_3_IMP2, ES_JUEGO, ES_ALMACENABLE) VALUES (40, "
    "'KIT HERRAMIENTA', 'KIT40', 'A', 'JUEGO', 'General', 500, 580, 540, 'Ruta', 500, 580, "
    "540, 'S', 'N')",
    "INSERT INTO KXRUTA_JUEGOS_DET (ARTICULO_ID, COMPONENTE_ID, UNIDADES, ES_REEMPLAZABLE, "
    "PERMITIR_MODIF_UNID) VALUES (40, 10, 2, 'N', 'N')",
    "INSERT INTO KXRUTA_JUEGOS_DET (ARTICULO_ID, COMPONENTE_ID, UNIDADES, ES_REEMPLAZABLE, "
    "PERMITIR_MODIF_UNID) VALUES (40, 20, 0.5, 'S', 'S')",
};

inline void load_fixture(db::Attachment& database) {
    db::Transaction t(database);
    for (const std::string& sql : kFixture)
        t.execute(sql);
    t.commit();
}

}  // namespace velmor::client::sales::testing
