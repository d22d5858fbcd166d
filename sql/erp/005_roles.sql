/* The ERP's role for its users: the system's objects are granted to it. */

CREATE ROLE USUARIO_DANTREXA;
