# SPDX-License-Identifier: MIT
# Which folder may include which. Run as a test:
#   cmake -DSOURCE_DIR=<repository> -P include-check.cmake
# The window's own folders (app/, network/, targets/, probe/) and the programs
# that drive it (tests/, bench/) may include anything. Every other folder is
# a layer of its own, and fails the check when
#   - it includes the window (app/... or ui_mainwindow.h),
#   - its folders include each other round in a cycle,
#   - core/ includes a header of Qt Widgets;
# and probe/icmp/, the engine below everything, fails when it includes a
# project header outside itself and platform/.
cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "include-check: usage: cmake -DSOURCE_DIR=<repository> -P include-check.cmake")
endif()

set(window_folders app network targets probe tests bench)
set(engine_folder probe/icmp)
set(engine_may_include probe/icmp platform)
set(widget_free_folder core)
# The classes of Qt Widgets, in Qt 5 and Qt 6 (QAction and QShortcut moved to
# Gui in Qt 6, but Qt 5 builds too). Besides these, anything under QtWidgets/.
set(widget_headers
    QAbstractButton QAbstractItemDelegate QAbstractItemView QAbstractScrollArea
    QAbstractSlider QAbstractSpinBox QAction QActionGroup QApplication QBoxLayout
    QButtonGroup QCalendarWidget QCheckBox QColorDialog QColumnView QComboBox
    QCommandLinkButton QCommonStyle QCompleter QDateEdit QDateTimeEdit QDesktopWidget
    QDial QDialog QDialogButtonBox QDockWidget QDoubleSpinBox QErrorMessage
    QFileDialog QFileSystemModel QFocusFrame QFontComboBox QFontDialog QFormLayout
    QFrame QGesture QGraphicsItem QGraphicsScene QGraphicsView QGridLayout
    QGroupBox QHBoxLayout QHeaderView QInputDialog QItemDelegate QKeySequenceEdit
    QLabel QLayout QLayoutItem QLCDNumber QLineEdit QListView QListWidget
    QMainWindow QMdiArea QMdiSubWindow QMenu QMenuBar QMessageBox QPlainTextEdit
    QProgressBar QProgressDialog QPushButton QRadioButton QRubberBand QScrollArea
    QScrollBar QShortcut QSizeGrip QSizePolicy QSlider QSpacerItem QSpinBox
    QSplashScreen QSplitter QStackedLayout QStackedWidget QStatusBar QStyle
    QStyledItemDelegate QStyleFactory QStyleOption QStylePainter QSystemTrayIcon
    QTabBar QTableView QTableWidget QTabWidget QTextBrowser QTextEdit QTimeEdit
    QToolBar QToolBox QToolButton QToolTip QTreeView QTreeWidget QUndoView
    QVBoxLayout QWhatsThis QWidget QWidgetAction QWizard QWizardPage QtWidgets)

# The folders of the project: those with a CMakeLists.txt that are not a
# build tree.
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(project_folders)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND EXISTS ${SOURCE_DIR}/${entry}/CMakeLists.txt
       AND NOT EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
        list(APPEND project_folders ${entry})
    endif()
endforeach()
set(layer_folders)
foreach(folder IN LISTS project_folders)
    file(GLOB_RECURSE sources_${folder} RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    if(sources_${folder} AND NOT folder IN_LIST window_folders)
        list(APPEND layer_folders ${folder})
    endif()
endforeach()

set(problems)
set(file_count 0)
foreach(folder IN LISTS project_folders)
    foreach(source IN LISTS sources_${folder})
        math(EXPR file_count "${file_count} + 1")
        set(in_engine FALSE)
        if(source MATCHES "^${engine_folder}/")
            set(in_engine TRUE)
        endif()
        list(FIND layer_folders ${folder} layer_index)
        file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
                continue()
            endif()
            set(header ${CMAKE_MATCH_1})
            string(REGEX MATCH "^[^/]+" top ${header})
            set(is_project_header FALSE)
            if(header MATCHES "/" AND top IN_LIST project_folders)
                set(is_project_header TRUE)
            endif()
            if((layer_index GREATER -1 OR in_engine)
               AND (header MATCHES "^app/" OR header STREQUAL "ui_mainwindow.h"))
                list(APPEND problems "${source} includes the window's ${header}")
            endif()
            if(in_engine AND is_project_header)
                set(allowed FALSE)
                foreach(place IN LISTS engine_may_include)
                    if(header MATCHES "^${place}/")
                        set(allowed TRUE)
                    endif()
                endforeach()
                if(NOT allowed)
                    list(APPEND problems
                         "${source} includes ${header}: ${engine_folder}/ includes only itself and platform/")
                endif()
            endif()
            if(folder STREQUAL widget_free_folder)
                string(REGEX REPLACE "^QtWidgets/" "" class ${header})
                string(REGEX REPLACE "\\.h$" "" class ${class})
                if(header MATCHES "^QtWidgets/" OR class IN_LIST widget_headers)
                    list(APPEND problems
                         "${source} includes ${header}: ${widget_free_folder}/ is free of Qt Widgets")
                endif()
            endif()
            if(layer_index GREATER -1 AND is_project_header AND NOT top STREQUAL folder
               AND top IN_LIST layer_folders)
                if(NOT top IN_LIST edges_${folder})
                    list(APPEND edges_${folder} ${top})
                    set(example_${folder}_${top} "${source} includes ${header}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# A path of folders from `from` to `to` along the includes, or empty.
function(include_path from to result)
    set(queue ${from})
    set(seen ${from})
    while(queue)
        list(POP_FRONT queue node)
        if(node STREQUAL to)
            set(path ${to})
            while(NOT node STREQUAL from)
                set(node ${parent_${node}})
                list(PREPEND path ${node})
            endwhile()
            set(${result} ${path} PARENT_SCOPE)
            return()
        endif()
        foreach(next IN LISTS edges_${node})
            if(NOT next IN_LIST seen)
                list(APPEND seen ${next})
                set(parent_${next} ${node})
                list(APPEND queue ${next})
            endif()
        endforeach()
    endwhile()
    set(${result} "" PARENT_SCOPE)
endfunction()

# Each cycle once, found from the edge between its two least folders.
set(cycles_seen)
foreach(folder IN LISTS layer_folders)
    foreach(target IN LISTS edges_${folder})
        include_path(${target} ${folder} back)
        if(NOT back)
            continue()
        endif()
        set(members ${back})
        list(SORT members)
        string(REPLACE ";" "," key "${members}")
        if(key IN_LIST cycles_seen)
            continue()
        endif()
        list(APPEND cycles_seen ${key})
        set(cycle ${folder} ${back})
        string(REPLACE ";" "/ -> " shown "${cycle}")
        set(detail)
        set(previous)
        foreach(node IN LISTS cycle)
            if(previous)
                string(APPEND detail "\n      ${example_${previous}_${node}}")
            endif()
            set(previous ${node})
        endforeach()
        list(APPEND problems "folders include each other: ${shown}/${detail}")
    endforeach()
endforeach()

list(LENGTH layer_folders layer_count)
string(REPLACE ";" "/ " layers_shown "${layer_folders}")
if(problems)
    list(LENGTH problems problem_count)
    set(report "include-check: ${problem_count} problem(s) in ${file_count} files:")
    foreach(problem IN LISTS problems)
        string(APPEND report "\n  ${problem}")
    endforeach()
    message(FATAL_ERROR "${report}\n(layer folders: ${layers_shown}/)")
endif()
message(STATUS "include-check: ${file_count} files; ${layer_count} layer folders (${layers_shown}/) "
               "include no window header and no cycle; ${engine_folder}/ only itself and platform/")
