# The layers of the core, lowest first. Each folder of src/ is one layer and may use
# (include and link) only itself and the layers it lists, directly or through them:
#
#   platform <- store <- support / currency / sepa / xlsx / options / snapshots / scope
#            <- readers / writers / analyses / charts <- grid <- query <- filters
#            <- jobs <- app <- gui <- the program (src/app/main.cpp)
#
# The build makes one static library per layer of TALLYMAR_LAYERS linking only the
# layers below, and checks (tests/CMakeLists.txt) that every layer links on its own
# and that no include points up a layer. The desktop (src/gui) has its own block in
# the build; its includes are checked all the same. src/app/main.cpp is the program
# itself, on top of everything; the rest of src/app (start-up, shell) is a layer.
set(TALLYMAR_LAYERS platform store support currency sepa xlsx options snapshots scope readers writers analyses charts
    grid query filters jobs app)
set(TALLYMAR_CHECKED_LAYERS ${TALLYMAR_LAYERS} gui)

# The rooms of the store, lowest first. A file of one room includes only headers of
# its own room and of the rooms before it (checked with the layers):
#   values      money, currencies, dates, plain and XML text, the result grid
#   program     what is program-wide: the two modules' state, the UI texts
#   statements  what a statement is: which balances open and close it, a row's sign and day
#   database    the engine: connections, the tables' definitions, scans, scratch stores
#   dataset     the data set's rows and statements: storing rows, the totals and tallies
#               kept as they are stored, the scope, the balances, the summary, day statements
#   job         a job's context and notes, its frame, what a reader fills, the format entry
#               and the facade of one job
#   settings    the settings database, its key, and setting the program up
set(TALLYMAR_STORE_ROOMS values program statements database dataset job settings)

set(TALLYMAR_LAYER_platform_USES "")
set(TALLYMAR_LAYER_store_USES platform)
set(TALLYMAR_LAYER_support_USES store)
set(TALLYMAR_LAYER_currency_USES store)
set(TALLYMAR_LAYER_sepa_USES store)
set(TALLYMAR_LAYER_xlsx_USES store)
set(TALLYMAR_LAYER_options_USES store)
set(TALLYMAR_LAYER_snapshots_USES store)
set(TALLYMAR_LAYER_scope_USES store)
set(TALLYMAR_LAYER_readers_USES support sepa store)
# Writers reach the BIC list through the data-set facade's sGETBIC.
set(TALLYMAR_LAYER_writers_USES support currency sepa xlsx store)
set(TALLYMAR_LAYER_analyses_USES store)
set(TALLYMAR_LAYER_charts_USES store)
set(TALLYMAR_LAYER_grid_USES analyses xlsx store)
set(TALLYMAR_LAYER_query_USES grid store)
set(TALLYMAR_LAYER_filters_USES query store)
# The format registry names each format's reader and writer, which the read frame
# and the write frame (jobs/read_frame.h, jobs/write_frame.h) call; the import run,
# the data-set swap and the job runner's worker stand beside them in this layer.
set(TALLYMAR_LAYER_jobs_USES readers writers support store)
set(TALLYMAR_LAYER_app_USES jobs currency)
set(TALLYMAR_LAYER_gui_USES app jobs analyses charts options snapshots currency scope filters)

# Sets <out> to every layer <layer> may use, directly or through the layers it uses.
function(tallymar_layer_closure layer out)
  set(result "")
  set(pending ${TALLYMAR_LAYER_${layer}_USES})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND pending ${TALLYMAR_LAYER_${next}_USES})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
