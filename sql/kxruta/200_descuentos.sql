/* Discount policies as the downloads read them: volume levels of an article and the
   customer's policies of one type. */

SET TERM ^ ;

/* Volume levels of an article, in level order. */
CREATE PROCEDURE KXRUTA_GET_DSCTO_POL_VOL (
    V_ARTICULO_ID INTEGER)
RETURNS (
    DESCUENTO NUMERIC(9,6),
    E_UNIDADES NUMERIC(18,5),
    ES_EXCLUSIVO CHAR(1))
AS
BEGIN
    FOR SELECT V.DESCUENTO, V.E_UNIDADES, V.ES_EXCLUSIVO
        FROM POLITICAS_DSCTO_VOL V
        WHERE V.ARTICULO_ID = :V_ARTICULO_ID
        ORDER BY V.NIVEL
        INTO :DESCUENTO, :E_UNIDADES, :ES_EXCLUSIVO
    DO
        SUSPEND;
END^

/* Policies of a customer of one type ('B' general, 'A' article, 'L' line, 'G' line group)
   in force at a date. ID is the article, line or group (NULL for 'B'); ID2, the paging key
   of the blocks, is the same id (0 for 'B'). */
CREATE PROCEDURE KXRUTA_GET_POLS_DSCTO_ARTCLI (
    V_CLIENTE_ID INTEGER,
    V_FECHA DATE,
    V_TIPO CHAR(1))
RETURNS (
    CLIENTE_ID INTEGER,
    ID INTEGER,
    ID2 INTEGER,
    DESCUENTO NUMERIC(9,6),
    ES_EXCLUSIVO CHAR(1))
AS
BEGIN
    CLIENTE_ID = V_CLIENTE_ID;
    FOR SELECT P.ELEM_ID, COALESCE(P.ELEM_ID, 0), P.DESCUENTO, P.ES_EXCLUSIVO
        FROM POLITICAS_DSCTO_CLI P
        WHERE P.CLIENTE_ID = :V_CLIENTE_ID
          AND P.TIPO = :V_TIPO
          AND P.FECHA_INI <= :V_FECHA
          AND (P.FECHA_FIN IS NULL OR P.FECHA_FIN >= :V_FECHA)
        ORDER BY P.ELEM_ID, P.POLITICA_DSCTO_CLI_ID
        INTO :ID, :ID2, :DESCUENTO, :ES_EXCLUSIVO
    DO
        SUSPEND;
END^

SET TERM ; ^
