export { Button, Toggle, IconInput } from './controls';
export { Badge, PageHeader, EmptyState, Banner, Skeleton, ProgressBar, SettingGroup, SettingRow } from './display';
export { Modal } from './Modal';
export { Logo, AppIcon } from './brand';
export { TitleBar } from './TitleBar';
export { CheckBox } from './CheckBox';
export { PasswordField } from './PasswordField';
