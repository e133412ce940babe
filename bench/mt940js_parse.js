// Parses an MT940 file with the mt940js package, for the side-by-side benchmark
// (side_by_side_bench.cpp). Nothing is fetched: NODE_PATH names the node_modules
// folder where `npm install mt940js` put the package. Exits 1 when nothing was read.
const fs = require('fs');
const mt940js = require('mt940js');
const statements = new mt940js.Parser().parse(fs.readFileSync(process.argv[2], 'latin1'));
let transactions = 0;
for (const s of statements) transactions += s.transactions.length;
process.exit(transactions > 0 ? 0 : 1);
