# Writes the link graph of the project's targets to room_graph.json in the
# build tree, once every folder has been read, so that the room check
# (scripts/check_rooms.py) takes the rooms and what each may include from the
# build itself rather than from a list of its own. For each target: its kind,
# its folder, its sources, what it links and what it passes on to those that
# link it, and its include folders (paths relative to the source tree; what
# lies outside it, such as the system's and Qt's headers, is left out).

function(_zamrel_json_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# A list as a JSON array of strings.
function(_zamrel_json_array out)
  set(items "")
  foreach(item IN LISTS ARGN)
    _zamrel_json_string(quoted "${item}")
    list(APPEND items "${quoted}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# The targets a target's link items name: an alias is its target, and a
# private link of a static library, passed on only to be linked, still links.
# Any other generator expression is kept as written; the check knows no
# target by that name, so the room behind it counts as not linked.
function(_zamrel_link_names out)
  set(names "")
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(TARGET "${item}")
      get_target_property(aliased "${item}" ALIASED_TARGET)
      if(aliased)
        set(item "${aliased}")
      endif()
    endif()
    list(APPEND names "${item}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Paths inside the source tree, relative to it; those outside it, and those
# only a generator expression knows, are left out.
function(_zamrel_tree_paths out base)
  set(paths "")
  foreach(path IN LISTS ARGN)
    if(path MATCHES "^\\$<BUILD_INTERFACE:(.+)>$")
      set(path "${CMAKE_MATCH_1}")
    endif()
    if(path MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${base}" NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE inside)
    if(inside)
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
      if(relative STREQUAL "")
        set(relative ".")
      endif()
      list(APPEND paths "${relative}")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

function(_zamrel_targets_under directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _zamrel_targets_under("${child}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(_zamrel_property out target property)
  get_target_property(value ${target} ${property})
  if(NOT value)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(_zamrel_write_room_graph)
  _zamrel_targets_under("${CMAKE_SOURCE_DIR}" targets)
  set(entries "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    _zamrel_property(sources ${target} SOURCES)
    _zamrel_property(links ${target} LINK_LIBRARIES)
    _zamrel_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    _zamrel_property(include_dirs ${target} INCLUDE_DIRECTORIES)
    _zamrel_property(interface_include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    _zamrel_tree_paths(folder "${source_dir}" "${source_dir}")
    _zamrel_tree_paths(sources "${source_dir}" ${sources})
    _zamrel_link_names(links ${links})
    _zamrel_link_names(interface_links ${interface_links})
    _zamrel_tree_paths(include_dirs "${source_dir}" ${include_dirs})
    _zamrel_tree_paths(interface_include_dirs "${source_dir}" ${interface_include_dirs})
    _zamrel_json_string(name_json "${target}")
    _zamrel_json_string(type_json "${type}")
    _zamrel_json_string(folder_json "${folder}")
    _zamrel_json_array(sources_json ${sources})
    _zamrel_json_array(links_json ${links})
    _zamrel_json_array(interface_links_json ${interface_links})
    _zamrel_json_array(include_dirs_json ${include_dirs})
    _zamrel_json_array(interface_include_dirs_json ${interface_include_dirs})
    list(APPEND entries "    {\"name\": ${name_json}, \"type\": ${type_json}, \"folder\": ${folder_json},
     \"sources\": ${sources_json},
     \"links\": ${links_json}, \"interface_links\": ${interface_links_json},
     \"include_dirs\": ${include_dirs_json}, \"interface_include_dirs\": ${interface_include_dirs_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE "${CMAKE_BINARY_DIR}/room_graph.json.new" "{\"targets\": [\n${body}\n]}\n")
  file(COPY_FILE "${CMAKE_BINARY_DIR}/room_graph.json.new" "${CMAKE_BINARY_DIR}/room_graph.json" ONLY_IF_DIFFERENT)
  file(REMOVE "${CMAKE_BINARY_DIR}/room_graph.json.new")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _zamrel_write_room_graph)
