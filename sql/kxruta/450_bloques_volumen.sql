/* The volume-discount blocks read the articles through the volume levels' article index, so a
   block reads about the articles it returns however few of them have levels. Same rows, same
   order. */

SET TERM ^ ;

ALTER PROCEDURE KXRUTA_GET_DSCTO_POL_VOL_ART (V_NUM_REG INTEGER, V_ARTICULO_ID INTEGER)
RETURNS (
    ARTICULO_ID INTEGER,
    DESCUENTO NUMERIC(9,6),
    ES_EXCLUSIVO CHAR(1),
    E_UNIDADES NUMERIC(18,5))
AS
DECLARE VARIABLE V_MODO INTEGER = 1;
BEGIN
    IF (EXISTS (SELECT 1 FROM KXRUTA_LINEAS_SINCRO)
        OR EXISTS (SELECT 1 FROM KXRUTA_ARTICULOS_SINCRO)) THEN
        V_MODO = 2;
    FOR SELECT FIRST (:V_NUM_REG) K.ARTICULO_ID
        FROM (SELECT V.ARTICULO_ID FROM POLITICAS_DSCTO_VOL V
              WHERE V.ARTICULO_ID > :V_ARTICULO_ID
              GROUP BY V.ARTICULO_ID) K
        WHERE EXISTS (SELECT 1 FROM ARTICULOS A
                      WHERE A.ARTICULO_ID = K.ARTICULO_ID AND A.ESTATUS = 'A'
                        AND (:V_MODO <> 2
                             OR EXISTS (SELECT 1 FROM KXRUTA_LINEAS_SINCRO S
                                        WHERE S.LINEA_ID = A.LINEA_ARTICULO_ID)
                             OR EXISTS (SELECT 1 FROM KXRUTA_ARTICULOS_SINCRO S
                                        WHERE S.ARTICULO_ID = A.ARTICULO_ID)))
        ORDER BY K.ARTICULO_ID
        INTO :ARTICULO_ID
    DO
        FOR SELECT L.DESCUENTO, L.ES_EXCLUSIVO, L.E_UNIDADES
            FROM KXRUTA_GET_DSCTO_POL_VOL(:ARTICULO_ID) L
            INTO :DESCUENTO, :ES_EXCLUSIVO, :E_UNIDADES
        DO
            SUSPEND;
END^

SET TERM ; ^
