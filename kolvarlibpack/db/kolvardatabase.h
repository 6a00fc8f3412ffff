#pragma once
// The database components of the library: database, transaction, unbuffered
// statement, buffered query and update-statement set, over the Firebird client.
// Nothing outside kolvarlibpack/db sees the client's own interfaces. Each has a
// header of its own; this one brings them all.
//
// @code
//   TKolvarDatabase db;
//   TIBTransaction tr;
//   tr.Params = {"read_committed", "rec_version", "nowait"};
//   db.DefaultTransaction(&tr);          // also makes db the transaction's database
//   db.DatabaseName = "/srv/fenlo/fenlo.fdb";
//   db.Params = {"user_name=SYSDBA", "password=...", "lc_ctype=UTF-8"};
//   db.SetConnected(true);
//   tr.StartTransaction();
//
//   // prepare once, execute often
//   auto ins = TKolvarIBSQL::CreateAndPrepare(&db, &tr,
//                                             "INSERT INTO T (A, B) VALUES (:A, :B)");
//   for (...) {
//       ins->ParamByName("A").SetAsInteger(1);
//       ins->ParamByName("B").SetAsString("Grüße");
//       ins->ExecQuery();
//   }
//
//   // a short read in a transaction of its own, ended when the statement goes
//   auto sel = TKolvarIBSQL::CreateAndOpen(&db, true,
//                                          "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
//   int version = sel->IsEmpty() ? 0 : sel->Fields(0).AsInteger();
//
//   // buffered query with update statements
//   TKolvarIBQuery q;
//   TKolvarIBUpdateSQL upd;
//   q.SetDatabase(&db);
//   q.SetTransaction(&tr);
//   q.UpdateObject = &upd;
//   q.SQL = {"SELECT * FROM ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER"};
//   upd.ModifySQL = {"UPDATE ARTIKEL SET INKOOPPRIJS=:INKOOPPRIJS",
//                    "WHERE ARTIKEL_ID=:OLD_ARTIKEL_ID"};
//   q.Prepare();
//   q.Close();                           // per lookup: close, new values, open
//   q.Params(0).SetAsInteger(3);
//   q.Params(1).SetAsInteger(1234);
//   q.Open();
//   if (!q.IsEmpty()) {
//       q.Edit();
//       q.FieldByName("INKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(123400)); // 12.34
//       q.Post();
//   }
//   q.Close();
// @endcode

#include "KolvarIBDatabase.h"
#include "KolvarIBError.h"
#include "KolvarIBQuery.h"
#include "KolvarIBSQL.h"
#include "KolvarIBTransaction.h"
#include "KolvarIBUpdateSQL.h"
#include "KolvarSQLVar.h"
