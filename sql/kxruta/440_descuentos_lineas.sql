/* A customer's line and group policies name the line or group as the articles do: ID is the
   line's or the group's name ('L', 'G'), the article id in digits ('A'), NULL for 'B' or for a
   line or group that no longer exists. ID2, the paging key of the blocks, stays the id. */

SET TERM ^ ;

ALTER PROCEDURE KXRUTA_GET_POLS_DSCTO_ARTCLI (
    V_CLIENTE_ID INTEGER,
    V_FECHA DATE,
    V_TIPO CHAR(1))
RETURNS (
    CLIENTE_ID INTEGER,
    ID VARCHAR(50),
    ID2 INTEGER,
    DESCUENTO NUMERIC(9,6),
    ES_EXCLUSIVO CHAR(1))
AS
BEGIN
    CLIENTE_ID = V_CLIENTE_ID;
    FOR SELECT CASE P.TIPO
                   WHEN 'L' THEN L.NOMBRE
                   WHEN 'G' THEN G.NOMBRE
                   ELSE CAST(P.ELEM_ID AS VARCHAR(50))
               END,
               COALESCE(P.ELEM_ID, 0), P.DESCUENTO, P.ES_EXCLUSIVO
        FROM POLITICAS_DSCTO_CLI P
        LEFT JOIN LINEAS_ARTICULOS L ON P.TIPO = 'L' AND L.LINEA_ARTICULO_ID = P.ELEM_ID
        LEFT JOIN GRUPOS_LINEAS G ON P.TIPO = 'G' AND G.GRUPO_LINEA_ID = P.ELEM_ID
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
